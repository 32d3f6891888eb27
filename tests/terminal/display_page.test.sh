#!/usr/bin/env bash
# DSP on a 50-row page in an 80x50 terminal: the dump with its code page 437 characters, the
# recoloured fields and the partition table's colours; a key gives back the normal screen with
# "End" only. An 80x25 terminal gets the page written as lines; an 80x23 one a notice.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 "800101000706FE3F3F000000C1DB1800"

start_terminal 50
run_vardock --disk 0=disk.img --geometry 0=130/16/63 /DSP /DSK:0
wait_for_row 49 "press a key"
alternate_screen_on || fail "the display is not on the alternate screen"
wait_for_row 1 "Dump MBR for disk 128 (0) :"
expect_cells 3 1 $'000   03 0A 11 18 1F 26 2D 34 3B 42 49 50 57 5E 65 6C  \u2502  .....&-4;BIPW^el' 7 0
expect_cells 4 59 $'sz\u00fc\u00ea\u00c5\u00fb\u00a5\u00f1\u00bd\u2593\u2563\u2514\u255f\u256c\u2552\u2584' 7 0
expect_cells 34 73 $'U\u00ac' 7 0
expect_cells 30 31 "$(row 30 | cut -c31-41)" 15 0
expect_cells 30 49 "80" 14 0
expect_cells 31 49 "00" 14 0
expect_cells 30 52 "01" 7 0
wait_for_row 36 "Geometry values (from BIOS!) for this disk : (C/H/S) - 129/15/63"
expect_cells 38 1 "   " 11 1
expect_cells 38 4 "      ACT  TYPE" 7 1
expect_cells 39 1 "Entry 1: 128  07" 7 0

press Escape
expect_exit 0
alternate_screen_on && fail "the alternate screen is still on"
wait_for "End"
screen | grep -qF "press a key" && fail "the display was left on the normal screen"

# An 80x25 terminal gets the page as lines on the normal screen, the fields in their colours.
start_terminal 25
run_vardock --disk 0=disk.img --geometry 0=130/16/63 /DSP /DSK:0
wait_for_line "press a key"
alternate_screen_on && fail "a page written as lines went to the alternate screen"
geometry_row=$(line_number "Geometry values (from BIOS!) for this disk : (C/H/S) - 129/15/63")
[ -n "$geometry_row" ] || fail "no geometry line"
expect_cells $((geometry_row + 2)) 4 "      ACT  TYPE" 7 1
expect_cells $((geometry_row - 6)) 49 "80" 14 d
press Enter
expect_exit 0

start_terminal 23
run_vardock --disk 0=disk.img /DSP /DSK:0
wait_for "This page needs a terminal of at least 80x24; this one is 80x23."
# While the notice stands only Esc leaves the page.
press Enter
sleep 0.5
screen | grep -q "^EXIT$RUNS=" && fail "Enter acted while the terminal was too small"
press Escape
expect_exit 0
echo "PASS"
