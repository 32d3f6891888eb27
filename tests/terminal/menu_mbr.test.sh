# The MBR actions menu in a real terminal: a backup to an automatically chosen sector walked
# through the questions, the chosen disk lit up, Esc at a question, and the way back.
. "${0%/*}/menu_lib.sh" || exit 1

make_disk disk.img
start_vardock
wait_for_main_menu

answer 4
wait_for_menu "MBR actions"
[ "$(row 14)" = "   10 - remove the volume bytes (Windows NT/2K/XP only)          (/ZVB)" ] || fail "item 10: $(row 14)"
colours=$(screen_in_colour | sed -n 8p)
case "$colours" in *$'\e'"[93m -"$'\e'"[37m display"*) ;; *) fail "the yellow mark of item 4: $colours" ;; esac

# Item 1: disk 0, then the disk is lit up while the type is asked.
answer 1
wait_for_row 22 "enter source disk number (0 - 3 or A) ►_"
answer 0
wait_for_row 22 "enter target type, 'S' for sector, 'F' for file ►_"
colours=$(screen_in_colour | sed -n 3p)
case "$colours" in *" disks : "$'\e'"[92m0"$'\e'"[31m123"*) ;; *) fail "disk 0 is not lit up: $colours" ;; esac
answer s
wait_for_row 22 "enter target sector number (2 - 10), enter 'A' to auto-select ►_"
answer a
wait_for_row 1 "Press a key to return to the menu"
[ "$(row 2)" = "EXECUTING : Vardock.exe /bck /dsk:0 /sec" ] || fail "command line: $(row 2)"
wait_for "Backup written to sector 10"
marker=$(dd if="$WORK/disk.img" bs=1 skip=$((9 * 512 + 510)) count=2 status=none | od -An -tx1 | tr -d ' \n')
[ "$marker" = bbbb ] || fail "sector 10 does not end with BBh BBh: $marker"
press q
wait_for_menu "MBR actions"

# Esc at a question abandons the item: the menu comes back and nothing runs.
answer 2
wait_for_row 22 "enter disk number (0 - 3) ►_"
answer 0
wait_for_row 22 "enter backup type, 'S' for sector, 'F' for file ►_"
press x
wait_for_row 22 "enter backup type, 'S' for sector, 'F' for file ►X_"
escape
wait_for_menu "MBR actions"
[ "$(row 22)" = "" ] || fail "the message line was not cleared: $(row 22)"

# Esc leaves the submenu, then the program.
escape
wait_for_main_menu
escape
wait_for "End"
[ "$(exit_code)" = 0 ] || fail "exit code $(exit_code)"

finish
