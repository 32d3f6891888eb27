# The main menu in a real terminal: its page and colours, the help page, inputs that only
# redraw, a typed command that validation rejects, a shell command, and Esc ending the run
# with "End" and exit code 0.
. "${0%/*}/menu_lib.sh" || exit 1

make_disk disk.img
start_vardock
wait_for_main_menu

# The page.
[ "$(row 1)" = "$(printf '─%.0s' $(seq 79))" ] || fail "row 1 is not a rule: $(row 1)"
case "$(row 2)" in "    Vardock, version 2.2.100. "*) ;; *) fail "title bar: $(row 2)" ;; esac
[ "$(row 5)" = "    1 - perform automatic backup of all MBR's to disk" ] || fail "item 1: $(row 5)"
[ "$(row 8)" = "" ] || fail "row 8 is not empty: $(row 8)"
[ "$(row 11)" = "    6 - other options (clear/list backups, write signature bytes etc.)" ] || fail "item 6: $(row 11)"
colours=$(screen_in_colour | sed -n 3p)
case "$colours" in *" disks : "$'\e'"[32m0"$'\e'"[31m123"*) ;; *) fail "disk indicator colours: $colours" ;; esac
case "$colours" in *$'\e'"[36m $MAIN_TITLE "*) ;; *) fail "title colour: $colours" ;; esac

# The help page and its key.
answer "?"
wait_for_row 1 "From the menu, select an option to use the menu interface,"
wait_for_row 25 "                                                                   press a key"
press q
wait_for_main_menu

# Inputs that only draw the menu again.
for input in 7 ABC "?X" ""; do
    answer "$input"
    wait_for_main_menu
    screen | grep -q "EXECUTING" && fail "'$input' ran a command"
done

# A command that validation rejects comes back to the menu.
answer "/bck"
wait_for_row 1 "Press a key to return to the menu"
wait_for "EXECUTING : Vardock.exe /BCK"
wait_for "! Error"
screen | grep -q "  abort" && fail "the rejected command ended the program"
press q
wait_for_main_menu

# The field takes 40 characters.
answer "/lst /dsk:0 xxxxxxxxxxxxxxxxxxxxxxxxxxxxyyyyy"
wait_for "EXECUTING : Vardock.exe /LST /DSK:0 XXXXXXXXXXXXXXXXXXXXXXXXXXXX"
screen | grep -q "XY" && fail "more than 40 characters were taken"
press q
wait_for_main_menu

# A shell command runs as typed on the normal screen and comes back.
answer ">echo hi there"
wait_for "Running command : echo hi there"
wait_for "Press a key to return to Vardock"
screen | grep -qx "hi there" || fail "the command's output is not shown"
press q
wait_for_main_menu

# Esc at the main menu ends the run, whatever happened before.
escape
wait_for "End"
[ "$(exit_code)" = 0 ] || fail "exit code $(exit_code)"

finish
