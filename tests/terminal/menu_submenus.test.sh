# The track 0 and other actions menus in a real terminal: an item with a single question runs
# at once, one with a chain of questions builds its command line from every answer.
set -u
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_filler_image "$WORK/disk.img"
start_terminal 25
run_vardock --disk 0=disk.img
wait_for_main_menu

answer 5
wait_for_menu "Track0 actions"
[ "$(row 9)" = "    5 - dump to plain text file                                  (/DT0)" ] || check "item 5: $(row 9)"
answer 4
wait_for_row_prefix 22 "enter disk number (0 - 3) ►_"
answer 0
wait_for_row_prefix 1 "Press a key to return to the menu"
[ "$(row 2)" = "EXECUTING : Vardock.exe /ct0 /dsk:0" ] || check "command line: $(row 2)"
press q
wait_for_menu "Track0 actions"
press Escape
wait_for_main_menu

answer 6
wait_for_menu "Other actions"
answer 6
wait_for_row_prefix 22 "enter disk number (0 - 3) ►_"
answer 0
wait_for_row_prefix 22 "enter source type, 'O' for original, 'S' for sector, 'F' for file ►_"
answer S
wait_for_row_prefix 22 "enter backup sector number (2 - 10) ►_"
answer 3
wait_for_row_prefix 22 "enter partition table entry number (1 - 4) ►_"
answer 2
wait_for_row_prefix 22 "enter action; (A)ctivate, (D)e-activate, (H)ide, (U)nhide, (Z)ap ►_"
answer h
wait_for_row_prefix 1 "Press a key to return to the menu"
[ "$(row 2)" = "EXECUTING : Vardock.exe /ptm:H2 /dsk:0 /sec:3" ] || check "command line: $(row 2)"
press q
wait_for_menu "Other actions"
press Escape
wait_for_main_menu
press Escape
wait_for "End"
expect_exit 0

finish_checks
