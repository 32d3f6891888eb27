# Failures during a menu command in a real terminal: an unrecoverable one leaves its details
# on the terminal after the program has ended.
. "${0%/*}/menu_lib.sh" || exit 1

make_disk disk.img
start_vardock
wait_for_main_menu

answer "/bck /dsk:0 /sec:300"
wait_for "Errorcode  : 6"
wait_for "Vardock has encountered an unrecoverable error and has aborted"
[ "$(exit_code)" = 4 ] || fail "exit code $(exit_code)"
screen | grep -q "^End" && fail "End after an unrecoverable failure"

finish
