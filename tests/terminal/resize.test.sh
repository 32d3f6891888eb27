#!/usr/bin/env bash
# A terminal too small for a page shows a clear notice; once it is made large enough the page
# appears without a key, and a terminal made too small again gets the notice back.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 ""
cp "$WORK/disk.img" "$WORK/before.img"

start_terminal 20
run_vardock --disk 0=disk.img /EPT /DSK:0
wait_for "This page needs a terminal of at least 80x24; this one is 80x20."
tm resize-window -t "$PANE" -x 80 -y 25
wait_for_row 14 "[Esc] quit / [S] save / [R] reset / [B] blank / [G] cust.Geo / [1-8] edit entry"
expect_cells 14 1 "[Esc] quit" 14 1
type_text "1"
wait_for_row 25 $'Entry 1, Partition Active (dec) \u25ba_'
tm resize-window -t "$PANE" -x 70 -y 25
wait_for "This page needs a terminal of at least 80x24; this one is 70x25."
tm resize-window -t "$PANE" -x 80 -y 30
wait_for_row 25 $'Entry 1, Partition Active (dec) \u25ba_'
[ -z "$(screen | sed -n '26,30p' | tr -d ' \n')" ] || fail "rows below the page are not empty"
press_esc
for ((n = 0; n < 9; n++)); do press_esc; done
wait_for_row 25 ""
press_esc
expect_exit 0
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the image changed"

# The help page fills 50 rows: on 30 it is written as lines, made 50 it is on the alternate
# screen whole, and made 20 the notice stands in for it.
run_vardock --disk 0=disk.img "/?"
wait_for "Support Forums. Detailed contact information can be found in the manual."
alternate_screen_on && fail "a page written as lines went to the alternate screen"
tm resize-window -t "$PANE" -x 80 -y 50
wait_for_row 48 "Support Forums. Detailed contact information can be found in the manual."
alternate_screen_on || fail "the whole page is not on the alternate screen"
tm resize-window -t "$PANE" -x 80 -y 20
wait_for "This page needs a terminal of at least 80x24; this one is 80x20."
tm resize-window -t "$PANE" -x 80 -y 40
wait_for "Support Forums. Detailed contact information can be found in the manual."
press Enter
expect_exit 0
echo "PASS"
