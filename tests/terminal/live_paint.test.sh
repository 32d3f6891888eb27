#!/usr/bin/env bash
# A terminal shows what happens while it happens: a menu command's page is painted as the
# command runs (here while strace holds the disk's sync for seconds), not only when a key is
# next awaited; and a shell command's output that does not end its line keeps its line, with
# the prompt on the next one.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"
require_strace

make_image "$WORK/disk.img" 1048576 ""
start_terminal 25
RUNS=1
# A sanitizer build's leak check cannot run under ptrace; it is left out of this traced run.
tm send-keys -t "$PANE" -l "ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -e trace=fdatasync -e inject=fdatasync:delay_enter=6000000 '$VARDOCK' --disk 0=disk.img; echo EXIT1=\$?"
tm send-keys -t "$PANE" Enter
wait_for "Main menu (enter '?' for help)"
for key in 4 1 0 s a; do
    sleep 0.3
    type_text "$key"
    press Enter
done
# The backup's sync is held for 6 s: the command's page has to be on show well before.
for ((i = 0; i < 30; i++)); do
    screen | grep -qF "EXECUTING : Vardock.exe /bck /dsk:0 /sec" && break
    sleep 0.1
done
screen | grep -qF "EXECUTING : Vardock.exe /bck /dsk:0 /sec" || fail "the command's page was not painted while it ran"
screen | grep -qF "Backup written to sector 10" && fail "the sync was not held"
wait_for "Press a key to return to the menu"
press q
wait_for_row 20 "   ►_"

# A shell command whose output ends without a line end.
type_text ">printf abc"
press Enter
wait_for "Press a key to return to Vardock"
[ "$(line_number "abc")" != "" ] || fail "the command's output was overwritten"
[ "$(line_number "Press a key to return to Vardock")" = "$(($(line_number "abc") + 1))" ] ||
    fail "the prompt is not on the line after the command's output"
press q
wait_for_row 20 "   ►_"
press_esc
press_esc
expect_exit 0
echo "PASS"
