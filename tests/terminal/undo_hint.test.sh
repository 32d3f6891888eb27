#!/usr/bin/env bash
# A run that wrote a disk ends, when standard error is a terminal, with one line naming its
# journal and the command that takes the run back; that command, typed as shown, puts the disk
# back. Standard output gains nothing, a run whose standard error is a file gets no line, and a
# run that wrote nothing gets none.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 "800101000706FE3F3F000000C1DB1800"
cp "$WORK/disk.img" "$WORK/before.img"

# The pane with wrapped lines joined, so that a long line reads as one.
joined_screen() { tm capture-pane -p -J -t "$PANE" -S - | sed 's/ *$//'; }

# Types a command line that ends by printing EXITn=code, then waits for its exit code.
run_line() {
    RUNS=$((RUNS + 1))
    tm send-keys -t "$PANE" -l "$1; echo EXIT$RUNS=\$?"
    tm send-keys -t "$PANE" Enter
    expect_exit "$2"
}

start_terminal 30
quoted_arguments --disk 0=disk.img > /dev/null
run_line "'$VARDOCK' --disk 0=disk.img /WPE /DSK:0 > out.txt" 0
cmp -s "$WORK/disk.img" "$WORK/before.img" && fail "/WPE did not write the image"
hint=$(joined_screen | grep '^vardock: undo journal ' || true)
[ "$(printf '%s\n' "$hint" | grep -c .)" = 1 ] || fail "expected one journal line, got: '$hint'"
journal=$(ls -t "$WORK/.undo"/*.undo 2>/dev/null | head -1 || true)
[ -n "$journal" ] || fail "no journal in $WORK/.undo"
expected="vardock: undo journal $journal; to take this run back: vardock --disk 0=disk.img --undo $journal"
[ "$hint" = "$expected" ] || fail "journal line: '$hint', expected '$expected'"
grep -q 'undo journal' "$WORK/out.txt" && fail "the journal line reached standard output"

# The command as shown, with this build of vardock in place of the installed one.
command=${hint#*; to take this run back: vardock }
run_line "'$VARDOCK' $command" 0
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the shown command did not put the image back"

# Standard error to a file: no journal line there, though the run wrote and journalled.
run_line "'$VARDOCK' --disk 0=disk.img /WPE /DSK:0 > out.txt 2> err.txt" 0
grep -q 'undo journal' "$WORK/err.txt" && fail "standard error, a file, got: $(cat "$WORK/err.txt")"

# A run that only reads makes no journal and prints no line.
tm send-keys -t "$PANE" -l "clear"
tm send-keys -t "$PANE" Enter
wait_for_prompt
tm clear-history -t "$PANE"
journals=$(ls "$WORK/.undo" | wc -l)
run_line "'$VARDOCK' --disk 0=disk.img /DSP /DSK:0 < /dev/null > out.txt" 0
joined_screen | grep -q 'undo journal' && fail "a reading run printed a journal line"
[ "$(ls "$WORK/.undo" | wc -l)" = "$journals" ] || fail "a reading run made a journal"
exit 0
