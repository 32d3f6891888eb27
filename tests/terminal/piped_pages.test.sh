#!/usr/bin/env bash
# Keys on a terminal, output into a pipe (vardock ... | head -3, | less): a page that only
# waits for a key to go on (/DSP, /?) is written as its lines and takes no key, so the run ends
# by itself and leaves the terminal's keys to the program that reads the pipe. Its lines are
# those of a run whose keys are scripted. The editor on the same terminal still takes its keys.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 "800101000706FE3F3F000000C1DB1800"
start_terminal 24

# Runs a pipeline in the pane: vardock with the arguments, then the rest of the line; the shell
# prints PIPEn=vardock's code/the last command's code after it.
run_piped() {
    local rest=$1 quoted
    shift
    quoted=$(quoted_arguments "$@") || exit 1
    RUNS=$((RUNS + 1))
    tm send-keys -t "$PANE" -l "'$VARDOCK'$quoted $rest; echo PIPE$RUNS=\${PIPESTATUS[0]}/\${PIPESTATUS[1]}"
    tm send-keys -t "$PANE" Enter
}

# Waits, without a key pressed, until the pipeline of the last run has ended; its codes.
pipe_codes() {
    local codes=""
    ended() {
        codes=$(screen | sed -n "s/^PIPE$RUNS=\([0-9]*\/[0-9]*\).*/\1/p" | tail -1)
        [ -n "$codes" ]
    }
    until_true "$WAIT_SECONDS" ended || fail "run $RUNS did not end without a key"
    echo "$codes"
}

for page in "/DSP /DSK:0" "/?"; do
    read -r -a words <<<"$page"
    # head -3 takes the first three lines and the run ends; whether the rest found the pipe
    # still open is a race, so vardock's code is 0 or that of lost output.
    run_piped "| head -3" --disk 0=disk.img "${words[@]}"
    codes=$(pipe_codes)
    [ "${codes#*/}" = 0 ] || fail "$page: head ended with ${codes#*/}"
    grep -qF "Vardock, version" <<<"$(screen)" || fail "$page: head did not show the banner"
    alternate_screen_on && fail "$page: the alternate screen is on"

    # The whole output through the pipe is that of a run whose keys are scripted.
    run_piped "| cat >tty-keys.txt" --disk 0=disk.img "${words[@]}"
    [ "$(pipe_codes)" = "0/0" ] || fail "$page: a whole run into a pipe did not end with 0"
    (cd "$WORK" && "$VARDOCK" --disk 0=disk.img "${words[@]}" </dev/null >scripted.txt 2>/dev/null) || true
    cmp -s "$WORK/tty-keys.txt" "$WORK/scripted.txt" ||
        fail "$page: the lines differ from a scripted run: $(diff "$WORK/scripted.txt" "$WORK/tty-keys.txt" | head -5)"
    echo "ok: $page"
done

# The editor takes its keys from the terminal also when its output goes into a pipe: once it
# runs and has put the terminal into raw mode, Esc leaves it.
tty=$(tm display-message -p -t "$PANE" '#{pane_tty}')
editor_waits() { pgrep -x -t "${tty#/dev/}" vardock >/dev/null && stty -a -F "$tty" | grep -q -- '-icanon'; }
run_piped "| cat >editor.txt" --disk 0=disk.img /EPT /DSK:0
until_true "$WAIT_SECONDS" editor_waits || fail "the editor never waited for a key"
press_esc
[ "$(pipe_codes)" = "0/0" ] || fail "the editor did not end with 0 after Esc"
grep -qxF "Changes NOT saved to MBR for disk 128 (0)" "$WORK/editor.txt" || fail "the editor's result line is missing"
echo "PASS"
