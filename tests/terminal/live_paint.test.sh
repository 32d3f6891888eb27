#!/usr/bin/env bash
# A terminal shows what happens while it happens: a menu command's page is painted as the
# command runs (here while another program holds the disk's lock, so that the backup waits
# for it), not only when a key is next awaited; and a shell command's output that does not end
# its line keeps its line, with the prompt on the next one.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"
require_tools flock

make_image "$WORK/disk.img" 1048576 ""
# Another program holds the disk's lock until the test has seen the page: Vardock waits for it
# (up to 10 s) before it writes the backup.
flock "$WORK/disk.img" sh -c ": > '$WORK/locked'; while [ ! -e '$WORK/release' ]; do sleep 0.05; done" &
holder=$!
trap ': > "$WORK/release"; wait "$holder" 2>/dev/null || true; cleanup' EXIT
until_true "$WAIT_SECONDS" test -e "$WORK/locked" || fail "the lock holder did not start"

start_terminal 25
RUNS=1
tm send-keys -t "$PANE" -l "'$VARDOCK' --disk 0=disk.img; echo EXIT1=\$?"
tm send-keys -t "$PANE" Enter
wait_for "Main menu (enter '?' for help)"
for key in 4 1 0 s a; do
    type_text "$key"
    press Enter
done
# The command's page is on show while its write still waits for the lock.
wait_for "EXECUTING : Vardock.exe /bck /dsk:0 /sec"
screen | grep -qF "Backup written to sector 10" && fail "the backup was written under another program's lock"
: > "$WORK/release"
wait "$holder"
wait_for "Backup written to sector 10"
wait_for "Press a key to return to the menu"
press q
wait_for_row 20 "   ►_"

# A shell command whose output ends without a line end.
type_text ">printf abc"
press Enter
wait_for "Press a key to return to Vardock"
[ "$(line_number "abc")" != "" ] || fail "the command's output was overwritten"
[ "$(line_number "Press a key to return to Vardock")" = "$(($(line_number "abc") + 1))" ] ||
    fail "the prompt is not on the line after the command's output"
press q
wait_for_row 20 "   ►_"
press_esc
press_esc
expect_exit 0
echo "PASS"
