# The main menu in a real terminal: its page and colours, the help page, inputs that only
# redraw, a typed command that validation rejects, a shell command, and Esc ending the run
# with "End" and exit code 0.
set -u
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_filler_image "$WORK/disk.img"
start_terminal 25
run_vardock --disk 0=disk.img
wait_for_main_menu

# The page.
[ "$(row 1)" = "$(printf '─%.0s' $(seq 79))" ] || check "row 1 is not a rule: $(row 1)"
case "$(row 2)" in "    Vardock, version 2.2.100. "*) ;; *) check "title bar: $(row 2)" ;; esac
[ "$(row 5)" = "    1 - perform automatic backup of all MBR's to disk" ] || check "item 1: $(row 5)"
[ "$(row 8)" = "" ] || check "row 8 is not empty: $(row 8)"
[ "$(row 11)" = "    6 - other options (clear/list backups, write signature bytes etc.)" ] || check "item 6: $(row 11)"
colours=$(screen_with_colours | sed -n 3p)
case "$colours" in *" disks : "$'\e'"[32m0"$'\e'"[31m123"*) ;; *) check "disk indicator colours: $colours" ;; esac
case "$colours" in *$'\e'"[36m $MAIN_TITLE "*) ;; *) check "title colour: $colours" ;; esac

# The help page and its key.
answer "?"
wait_for_row_prefix 1 "From the menu, select an option to use the menu interface,"
wait_for_row_prefix 25 "                                                                   press a key"
press q
wait_for_main_menu

# Inputs that only draw the menu again.
for input in 7 ABC "?X" ""; do
    answer "$input"
    wait_for_main_menu
    screen | grep -q "EXECUTING" && check "'$input' ran a command"
done

# A command that validation rejects comes back to the menu.
answer "/bck"
wait_for_row_prefix 1 "Press a key to return to the menu"
wait_for "EXECUTING : Vardock.exe /BCK"
wait_for "! Error"
screen | grep -q "  abort" && check "the rejected command ended the program"
press q
wait_for_main_menu

# The field takes 40 characters.
answer "/lst /dsk:0 xxxxxxxxxxxxxxxxxxxxxxxxxxxxyyyyy"
wait_for "EXECUTING : Vardock.exe /LST /DSK:0 XXXXXXXXXXXXXXXXXXXXXXXXXXXX"
screen | grep -q "XY" && check "more than 40 characters were taken"
press q
wait_for_main_menu

# A shell command runs as typed on the normal screen and comes back.
answer ">echo hi there"
wait_for "Running command : echo hi there"
wait_for "Press a key to return to Vardock"
screen | grep -qx "hi there" || check "the command's output is not shown"
press q
wait_for_main_menu

# Esc at the main menu ends the run, whatever happened before.
press Escape
wait_for "End"
expect_exit 0

finish_checks
