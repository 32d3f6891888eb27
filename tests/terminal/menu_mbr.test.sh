# The MBR actions menu in a real terminal: a backup to an automatically chosen sector walked
# through the questions, the chosen disk lit up, Esc at a question, and the way back.
set -u
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_filler_image "$WORK/disk.img"
start_terminal 25
run_vardock --disk 0=disk.img
wait_for_main_menu

answer 4
wait_for_menu "MBR actions"
[ "$(row 14)" = "   10 - remove the volume bytes (Windows NT/2K/XP only)          (/ZVB)" ] || check "item 10: $(row 14)"
colours=$(screen_with_colours | sed -n 8p)
case "$colours" in *$'\e'"[93m -"$'\e'"[37m display"*) ;; *) check "the yellow mark of item 4: $colours" ;; esac

# Item 1: disk 0, then the disk is lit up while the type is asked.
answer 1
wait_for_row_prefix 22 "enter source disk number (0 - 3 or A) ►_"
answer 0
wait_for_row_prefix 22 "enter target type, 'S' for sector, 'F' for file ►_"
colours=$(screen_with_colours | sed -n 3p)
case "$colours" in *" disks : "$'\e'"[92m0"$'\e'"[31m123"*) ;; *) check "disk 0 is not lit up: $colours" ;; esac
answer s
wait_for_row_prefix 22 "enter target sector number (2 - 10), enter 'A' to auto-select ►_"
answer a
wait_for_row_prefix 1 "Press a key to return to the menu"
[ "$(row 2)" = "EXECUTING : Vardock.exe /bck /dsk:0 /sec" ] || check "command line: $(row 2)"
wait_for "Backup written to sector 10"
marker=$(dd if="$WORK/disk.img" bs=1 skip=$((9 * 512 + 510)) count=2 status=none | od -An -tx1 | tr -d ' \n')
[ "$marker" = bbbb ] || check "sector 10 does not end with BBh BBh: $marker"
press q
wait_for_menu "MBR actions"

# Esc at a question abandons the item: the menu comes back and nothing runs.
answer 2
wait_for_row_prefix 22 "enter disk number (0 - 3) ►_"
answer 0
wait_for_row_prefix 22 "enter backup type, 'S' for sector, 'F' for file ►_"
press x
wait_for_row_prefix 22 "enter backup type, 'S' for sector, 'F' for file ►X_"
press Escape
wait_for_menu "MBR actions"
[ "$(row 22)" = "" ] || check "the message line was not cleared: $(row 22)"

# Esc leaves the submenu, then the program.
press Escape
wait_for_main_menu
press Escape
wait_for "End"
expect_exit 0

finish_checks
