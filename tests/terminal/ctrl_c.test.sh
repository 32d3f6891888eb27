#!/usr/bin/env bash
# Ctrl-C in the middle of an entry edit: the program ends at once, writes nothing, and leaves
# the terminal usable: normal screen, echo and line mode back, default colours. Ctrl-Z gives
# the terminal back the same way, and fg brings the page back as it was. SIGTERM ends it like
# Ctrl-C.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 "800101000706FE3F3F000000C1DB1800"
cp "$WORK/disk.img" "$WORK/before.img"

# The terminal modes that the echo of the latest check_terminal_usable printed (its line is
# numbered, so the lines of earlier checks still in the pane are not taken); empty before.
MODE_CHECKS=0
shown_modes() { screen | sed -n "s/^MODES$MODE_CHECKS=//p" | tail -1; }
modes_shown() { [ -n "$(shown_modes)" ]; }

check_terminal_usable() {
    alternate_screen_on && fail "the alternate screen is still on"
    MODE_CHECKS=$((MODE_CHECKS + 1))
    tm send-keys -t "$PANE" -l "echo MODES$MODE_CHECKS=\$(stty -a | tr ' ' '\n' | grep -xE -- '-?(icanon|echo|isig)' | sort | paste -sd, -)"
    press Enter
    until_true "$WAIT_SECONDS" modes_shown || fail "the shell never printed the terminal modes"
    local modes
    modes=$(shown_modes)
    [ "$modes" = "echo,icanon,isig" ] || fail "terminal modes after the run: '$modes'"
    # Typed text echoes, and the default colours are back.
    type_text "echo still-here"
    wait_for "$ echo still-here"
    press Enter
    wait_for_line "still-here"
    expect_cells "$(line_number "still-here")" 1 "still-here" d d
}

start_terminal 25
run_vardock_alone --disk 0=disk.img /EPT /DSK:0
wait_for "[Esc] quit / [S] save"
type_text "1"
wait_for $'Entry 1, Partition Active (dec) \u25ba_'
type_text "0"
press Enter
wait_for $'Entry 1, Partition Type (hex) \u25ba_'
type_text "0"
press C-c
expect_exit_from_shell 130
check_terminal_usable
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the image changed"

# Ctrl-C on the help page, and at the editor's command loop after a change.
run_vardock_alone --disk 0=disk.img "/?"
wait_for "Support Forums. Detailed contact information can be found in the manual."
press C-c
expect_exit_from_shell 130
check_terminal_usable

run_vardock_alone --disk 0=disk.img /EPT /DSK:0
wait_for "[Esc] quit / [S] save"
type_text "b"
wait_for "Partition Table Blanked"
press C-c
expect_exit_from_shell 130
check_terminal_usable
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the image changed"

run_vardock_alone --disk 0=disk.img /EPT /DSK:0
wait_for "[Esc] quit / [S] save"
type_text "5"
wait_for_row 25 "Partition Table entry 1 blanked"
shell_pid=$(tm display-message -p -t "$PANE" '#{pane_pid}')
vardock_pid=$(pgrep -P "$shell_pid" -x vardock || true)
[ -n "$vardock_pid" ] || fail "no vardock process under the shell"
kill -TERM "$vardock_pid"
expect_exit_from_shell 143
check_terminal_usable
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the image changed"

run_vardock_alone --disk 0=disk.img /EPT /DSK:0
wait_for "[Esc] quit / [S] save"
type_text "2"
wait_for_row 25 $'Entry 2, Partition Active (dec) \u25ba_'
type_text "12"
wait_for_row 25 $'Entry 2, Partition Active (dec) \u25ba12_'
press C-z
wait_for "Stopped"
check_terminal_usable
tm send-keys -t "$PANE" -l "fg"
press Enter
wait_for_row 14 "[Esc] quit / [S] save / [R] reset / [B] blank / [G] cust.Geo / [1-8] edit entry"
wait_for_row 25 $'Entry 2, Partition Active (dec) \u25ba12_'
type_text "7"
press Enter
wait_for_row 25 "Invalid entry for Partition Active value (must be 0 or 128). press a key"
press_esc
for ((n = 0; n < 11; n++)); do press_esc; done
expect_exit_from_shell 0
check_terminal_usable
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the image changed"
echo "PASS"
