# Failures during a menu command in a real terminal: a read-only dump file makes the program
# start afresh after a key; an unrecoverable failure leaves its details on the terminal after
# the program has ended.
set -u
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_filler_image "$WORK/disk.img"
printf 'earlier dumps\r\n' >"$WORK/vardock.dmp"
chmod 444 "$WORK/vardock.dmp"
start_terminal 25
run_vardock --disk 0=disk.img
wait_for_main_menu

dump_onto_read_only_file
wait_for "  (target)file is read-only"
press q
wait_for_main_menu
printf 'earlier dumps\r\n' | cmp -s - "$WORK/vardock.dmp" || check "the dump file changed"

answer "/bck /dsk:0 /sec:300"
wait_for "Errorcode  : 6"
wait_for "Vardock has encountered an unrecoverable error and has aborted"
expect_exit 4
screen | grep -q "^End" && check "End after an unrecoverable failure"

finish_checks
