# Shared by the menu tests in tmux: a scratch directory with a disk image, one tmux session on
# an 80x25 terminal running vardock on that image, keys, bounded waits and screen captures.
# Source it with the vardock binary as $1.

set -u

BIN=${1:?usage: bash $0 /path/to/vardock}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
[ -x "$BIN" ] || { echo "not an executable: $BIN" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../support/script_lib.sh"
require_tools tmux

WORK=$(mktemp -d)
SESSION="vardock-menu-$$"
cleanup() {
    tmux kill-session -t "$SESSION" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

FAILURES=0

fail() {
    echo "FAIL: $*" >&2
    FAILURES=$((FAILURES + 1))
}

# A wait that ran out: the steps after it cannot work, so the test ends here.
give_up() {
    echo "FAIL: $*" >&2
    echo "--- the screen:" >&2
    screen >&2
    exit 1
}

# A blank image of 2048 sectors with an MBR: filler code, an empty table, 55h AAh.
make_disk() {
    local image="$WORK/$1"
    head -c $((2048 * 512)) /dev/zero >"$image"
    head -c 446 /dev/zero | tr '\0' '\063' | dd of="$image" conv=notrunc status=none
    printf '\125\252' | dd of="$image" bs=1 seek=510 conv=notrunc status=none
}

# Starts vardock on disk 0 in the scratch directory; its exit code lands in exit.code.
start_vardock() {
    tmux -f /dev/null new-session -d -s "$SESSION" -x 80 -y 25 \
        "cd '$WORK' && '$BIN' --disk 0=disk.img; echo \$? >exit.code; sleep 600"
}

screen() { tmux capture-pane -p -t "$SESSION"; }
screen_in_colour() { tmux capture-pane -e -p -t "$SESSION"; }
# Row n (1-25) of the screen.
row() { screen | sed -n "${1}p"; }

# Waits up to 10 s until the screen shows the text.
wait_for() {
    local text=$1 tries=100
    while [ $tries -gt 0 ]; do
        if screen | grep -qF -- "$text"; then return 0; fi
        sleep 0.1
        tries=$((tries - 1))
    done
    give_up "the screen never showed: $text"
}

# Waits until row n begins with the text.
wait_for_row() {
    local n=$1 text=$2 tries=100
    while [ $tries -gt 0 ]; do
        case "$(row "$n")" in "$text"*) return 0 ;; esac
        sleep 0.1
        tries=$((tries - 1))
    done
    give_up "row $n never began with: $text"
}

# Typed text, then Enter.
answer() {
    tmux send-keys -t "$SESSION" -l -- "$1"
    tmux send-keys -t "$SESSION" Enter
}
press() { tmux send-keys -t "$SESSION" "$@"; }

# Esc on its own: the program tells it from an escape sequence by a short pause, so nothing
# follows it until the screen has changed.
escape() { tmux send-keys -t "$SESSION" Escape; }

# Waits up to 10 s for vardock to end and prints its exit code.
exit_code() {
    local tries=100
    while [ $tries -gt 0 ] && [ ! -s "$WORK/exit.code" ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
    cat "$WORK/exit.code" 2>/dev/null || echo "none"
}

# The main menu, waiting at its selection field.
MAIN_TITLE="Main menu (enter '?' for help)"
wait_for_main_menu() { wait_for_row 3 "─────── $MAIN_TITLE" && wait_for_row 20 "   ►_"; }
wait_for_menu() { wait_for_row 3 "─────── $1" && wait_for_row 20 "   ►_"; }

finish() {
    if [ "$FAILURES" -gt 0 ]; then
        echo "$FAILURES failure(s)" >&2
        exit 1
    fi
    echo "ok"
    exit 0
}
