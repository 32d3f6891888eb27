# Helpers for the terminal tests: Vardock runs in an interactive shell inside a private tmux
# server, keys are typed with send-keys and the pane is read back with capture-pane.
#
#   source tmux_lib.sh "$1"     ($1 is the vardock binary)
#
# Every wait is bounded; the tmux server and the temporary directory go away on every exit.

VARDOCK=$(realpath "${1:?usage: $0 /path/to/vardock}")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WAIT_SECONDS=${WAIT_SECONDS:-10}

source "$(dirname "${BASH_SOURCE[0]}")/../support/script_lib.sh"
require_tools tmux python3
[ -x "$VARDOCK" ] || { echo "not an executable: $VARDOCK" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vardock-terminal.XXXXXX")
# Each terminal gets a tmux server of its own, with its socket in the temporary directory.
export TMUX_TMPDIR="$WORK"
unset TMUX
TERMINALS=0
SOCKET=""
PANE="main"

tm() { tmux -L "$SOCKET" "$@"; }

cleanup() {
    local n
    for ((n = 1; n <= TERMINALS; n++)); do tmux -L "vardock-test-$$-$n" kill-server >/dev/null 2>&1 || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# What a failure shows beside its message (see fail in script_lib.sh): the pane.
failure_context() {
    echo "---- pane ----"
    tm capture-pane -p -t "$PANE" 2>/dev/null || true
    echo "--------------"
}

# Starts an interactive shell of the given rows (80 columns) in $WORK, in place of the
# terminal before, if any.
start_terminal() {
    local rows=$1
    [ -z "$SOCKET" ] || tm kill-server >/dev/null 2>&1 || true
    TERMINALS=$((TERMINALS + 1))
    SOCKET="vardock-test-$$-$TERMINALS"
    tm -f /dev/null new-session -d -x 80 -y "$rows" -s "$PANE" \
        "cd '$WORK' && env -i HOME='$WORK' VARDOCK_UNDO_DIR='$WORK/.undo' HISTFILE=/dev/null PATH='$PATH' TERM=screen PS1='$ ' bash --norc --noprofile -i"
    tm set-option -t "$PANE" status off >/dev/null
    tm resize-window -t "$PANE" -x 80 -y "$rows" >/dev/null 2>&1 || true
    wait_for_prompt
}

wait_for_prompt() {
    local i
    for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
        if screen | grep -q '^\$ *$'; then return 0; fi
        sleep 0.1
    done
    fail "no shell prompt"
}

# Vardock is only ever run on the disk images of the test.
quoted_arguments() {
    local quoted="" a disk=no
    for a in "$@"; do
        quoted+=" $(printf '%q' "$a")"
        [ "$a" = "--disk" ] && disk=yes
    done
    [ "$disk" = yes ] || fail "vardock without --disk"
    printf '%s' "$quoted"
}

# Runs vardock with the arguments in the shell of the pane; the shell prints EXITn=code after,
# n counting the runs.
RUNS=0
run_vardock() {
    local quoted
    quoted=$(quoted_arguments "$@") || exit 1
    RUNS=$((RUNS + 1))
    tm send-keys -t "$PANE" -l "'$VARDOCK'$quoted; echo EXIT$RUNS=\$?"
    tm send-keys -t "$PANE" Enter
}

# The same, for a run that a signal will end or stop: the shell drops the rest of a command
# line whose program a Ctrl-C ended or a Ctrl-Z stopped, so the exit code is asked for
# afterwards (expect_exit_from_shell).
run_vardock_alone() {
    local quoted
    quoted=$(quoted_arguments "$@") || exit 1
    RUNS=$((RUNS + 1))
    tm send-keys -t "$PANE" -l "'$VARDOCK'$quoted"
    tm send-keys -t "$PANE" Enter
}

# Waits until the shell prompt is the last thing in the pane, then checks the exit code of the
# last command (vardock, or the fg that continued it).
expect_exit_from_shell() {
    local i last=""
    for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
        last=$(screen | sed 's/ *$//' | grep -v '^$' | tail -1)
        [ "$last" = "\$" ] && ! alternate_screen_on && break
        sleep 0.1
    done
    [ "$last" = "\$" ] || fail "no shell prompt after the signal"
    tm send-keys -t "$PANE" -l "echo EXIT$RUNS=\$?"
    tm send-keys -t "$PANE" Enter
    expect_exit "$1"
}

screen() { tm capture-pane -p -t "$PANE"; }
screen_with_colours() { tm capture-pane -e -N -p -t "$PANE"; }

# Row r of the pane (from 1), trailing blanks removed.
row() { screen | sed -n "${1}p" | sed 's/ *$//'; }

# Waits until the pane shows the text (a fixed string) anywhere.
wait_for() {
    local text=$1 i
    for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
        if screen | grep -qF -- "$text"; then return 0; fi
        sleep 0.1
    done
    fail "the pane never showed: $text"
}

# Waits until row r reads exactly the text (trailing blanks ignored).
wait_for_row() {
    local r=$1 text=$2 i
    for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
        if [ "$(row "$r")" = "$text" ]; then return 0; fi
        sleep 0.1
    done
    fail "row $r is '$(row "$r")', expected '$text'"
}

# Waits until row r begins with the text.
wait_for_row_prefix() {
    local r=$1 text=$2 i
    for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
        case "$(row "$r")" in "$text"*) return 0 ;; esac
        sleep 0.1
    done
    fail "row $r is '$(row "$r")', expected it to begin with '$text'"
}

# The number of the last row that reads exactly the text (trailing blanks ignored).
line_number() { screen | sed 's/ *$//' | grep -nxF -- "$1" | tail -1 | cut -d: -f1; }

wait_for_line() {
    local i
    for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
        if [ -n "$(line_number "$1")" ]; then return 0; fi
        sleep 0.1
    done
    fail "no row reads: $1"
}

# Waits for the end of the last run of vardock and checks its exit code.
expect_exit() {
    local i code=""
    for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
        code=$(screen | sed -n "s/^EXIT$RUNS=\([0-9]*\).*/\1/p" | tail -1)
        [ -n "$code" ] && break
        sleep 0.1
    done
    [ -n "$code" ] || fail "run $RUNS of vardock did not end"
    [ "$code" = "$1" ] || fail "exit code $code, expected $1"
}

# Text, foreground and background of LENGTH cells from (ROW, COLUMN): "text<TAB>fg<TAB>bg".
cells() { screen_with_colours | python3 "$HERE/screen_cells.py" "$@"; }

# Waits until LENGTH cells from (ROW, COLUMN) show the text in the colours: keys typed at
# once are painted one field at a time, and a row may pass through other states first.
expect_cells() {
    local r=$1 c=$2 text=$3 fg=$4 bg=$5
    local got i
    for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
        got=$(cells "$r" "$c" "${#text}")
        [ "$got" = "$text"$'\t'"$fg"$'\t'"$bg" ] && return 0
        sleep 0.1
    done
    fail "cells at row $r, column $c: '$got', expected '$text' in $fg on $bg"
}

# Typing: literal text, or named keys (Enter, Escape, BSpace, Up, F1, C-c, ...).
type_text() { tm send-keys -t "$PANE" -l "$1"; }
press() { tm send-keys -t "$PANE" "$@"; }
# Typed text, then Enter: an answer to a question or a menu's selection.
answer() {
    tm send-keys -t "$PANE" -l -- "$1"
    press Enter
}

# Esc is told apart from an escape sequence by a short pause; give it one before the next key.
press_esc() {
    tm send-keys -t "$PANE" Escape
    sleep 0.3
}

alternate_screen_on() { [ "$(tm display-message -p -t "$PANE" '#{alternate_on}')" = "1" ]; }

# A raw disk image of the given size with the given bytes at offset 446 and 55h AAh.
make_image() {
    local path=$1 size=$2 table_hex=$3
    python3 - "$path" "$size" "$table_hex" <<'PY'
import sys
path, size, table = sys.argv[1], int(sys.argv[2]), bytes.fromhex(sys.argv[3])
with open(path, "wb") as f:
    f.truncate(size)
    f.seek(0)
    f.write(bytes((i * 7 + 3) % 256 for i in range(446)) + table.ljust(64, b"\0") + b"\x55\xaa")
PY
}

# The offsets (from 0) of the bytes that differ between two files, one a line.
changed_offsets() { cmp -l "$1" "$2" | awk '{ print $1 - 1 }' || true; }

# The 16 bytes of entry n (1-4) of the image in upper-case hexadecimal with blanks.
entry_bytes() {
    od -An -tx1 -j $((446 + 16 * ($2 - 1))) -N16 "$1" | tr 'a-f' 'A-F' | sed 's/^ *//; s/ *$//'
}

# A blank disk image of 2048 sectors with an MBR: filler code (33h), an empty table, 55h AAh.
make_filler_image() {
    local path=$1
    head -c $((2048 * 512)) /dev/zero >"$path"
    head -c 446 /dev/zero | tr '\0' '\063' | dd of="$path" conv=notrunc status=none
    printf '\125\252' | dd of="$path" bs=1 seek=510 conv=notrunc status=none
}

# The menus: the main menu, or the menu of the given title, waiting at its selection field.
MAIN_TITLE="Main menu (enter '?' for help)"
wait_for_menu() { wait_for_row_prefix 3 "─────── $1" && wait_for_row_prefix 20 "   ►_"; }
wait_for_main_menu() { wait_for_menu "$MAIN_TITLE"; }

# From the main menu: MBR actions, dump (5) of disk 0 from the original (O) into a dump file
# the test made read-only: failure 70, and the page that waits for a key before the restart.
dump_onto_read_only_file() {
    answer 4
    wait_for_menu "MBR actions"
    answer 5
    answer 0
    answer O
    wait_for_row_prefix 1 "Press a key to continue"
}
