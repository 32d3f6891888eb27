#!/usr/bin/env bash
# A terminal too small for the menus (80x23) shows only a notice, and
# then no key acts but Esc and Ctrl-C: typing the answers that would back the MBR up to
# sector 10 writes nothing. Alt+key is one ignored key, not an Esc that would leave. The
# notice says so, wrapped to the terminal's width.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 ""
cp "$WORK/disk.img" "$WORK/before.img"

start_terminal 23
run_vardock --disk 0=disk.img
wait_for "This page needs a terminal of at least 80x24; this one is 80x23."
# Main menu 4 (MBR actions), 1 (backup), disk 0, S (sector), A (automatic): sector 10.
for key in 4 1 0 s a; do
    type_text "$key"
    press Enter
    sleep 0.2
done
# Alt+1 and Alt+x: one ignored key each.
press M-1
press M-x
sleep 0.5
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "a key acted while the notice stood: $(changed_offsets "$WORK/before.img" "$WORK/disk.img" | head -3 | tr '\n' ' ')"
screen | grep -q "^EXIT1=" && fail "an Alt key left the menus"
wait_for "Until it is larger, keys do nothing but Esc (leave the page) and Ctrl-C (end"

# Narrower still: the notice wraps instead of being cut off.
tm resize-window -t "$PANE" -x 60 -y 23
wait_for "60x23."
wait_for "and Ctrl-C (end Vardock)."

# Esc leaves, as the page would.
press_esc
expect_exit 0
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the image changed"
echo "PASS"
