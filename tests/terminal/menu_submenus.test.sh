# The track 0 and other actions menus in a real terminal: an item with a single question runs
# at once, one with a chain of questions builds its command line from every answer.
. "${0%/*}/menu_lib.sh" || exit 1

make_disk disk.img
start_vardock
wait_for_main_menu

answer 5
wait_for_menu "Track0 actions"
[ "$(row 9)" = "    5 - dump to plain text file                                  (/DT0)" ] || fail "item 5: $(row 9)"
answer 4
wait_for_row 22 "enter disk number (0 - 3) ►_"
answer 0
wait_for_row 1 "Press a key to return to the menu"
[ "$(row 2)" = "EXECUTING : Vardock.exe /ct0 /dsk:0" ] || fail "command line: $(row 2)"
press q
wait_for_menu "Track0 actions"
escape
wait_for_main_menu

answer 6
wait_for_menu "Other actions"
answer 6
wait_for_row 22 "enter disk number (0 - 3) ►_"
answer 0
wait_for_row 22 "enter source type, 'O' for original, 'S' for sector, 'F' for file ►_"
answer S
wait_for_row 22 "enter backup sector number (2 - 10) ►_"
answer 3
wait_for_row 22 "enter partition table entry number (1 - 4) ►_"
answer 2
wait_for_row 22 "enter action; (A)ctivate, (D)e-activate, (H)ide, (U)nhide, (Z)ap ►_"
answer h
wait_for_row 1 "Press a key to return to the menu"
[ "$(row 2)" = "EXECUTING : Vardock.exe /ptm:H2 /dsk:0 /sec:3" ] || fail "command line: $(row 2)"
press q
wait_for_menu "Other actions"
escape
wait_for_main_menu
escape
wait_for "End"
[ "$(exit_code)" = 0 ] || fail "exit code $(exit_code)"

finish
