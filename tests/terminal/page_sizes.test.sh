#!/usr/bin/env bash
# Every page works in the common terminal sizes (80x24, 80x25, 100x40, 80x50): the MBR
# display and the help page (50 rows: whole on the alternate screen, or written as lines on
# the normal screen of a shorter terminal), the menus, the menu help and the editor (25 rows:
# on 24 rows through a window that leaves out a blank row or a rule, so that the title and the
# cursor's row stay in view), and their keys act.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 "800101000706FE3F3F000000C1DB1800"

for size in 80x24 80x25 100x40 80x50; do
    columns=${size%x*}
    rows=${size#*x}
    start_terminal "$rows"
    tm resize-window -t "$PANE" -x "$columns" -y "$rows"
    [ "$(tm display-message -p -t "$PANE" '#{pane_width}x#{pane_height}')" = "$size" ] || fail "no $size terminal"

    # The MBR display: the decoded table, then any key leaves it.
    run_vardock --disk 0=disk.img /DSP /DSK:0
    wait_for "Entry 1: 128  07"
    wait_for_line "press a key"
    if [ "$rows" -lt 50 ]; then
        alternate_screen_on && fail "$size: the display is not written as lines"
    else
        alternate_screen_on || fail "$size: the display is not on the alternate screen"
    fi
    press Enter
    expect_exit 0

    # The help page.
    run_vardock --disk 0=disk.img "/?"
    wait_for "Support Forums. Detailed contact information can be found in the manual."
    press Down
    expect_exit 0

    # The menus: the title bar above the main menu, the help with its first line, 4 opens the
    # MBR actions, Esc twice leaves.
    run_vardock --disk 0=disk.img
    wait_for "Main menu (enter '?' for help)"
    screen | grep -q "This page needs" && fail "$size: a notice instead of the menu"
    wait_for "Vardock, version"
    answer "?"
    wait_for "press a key"
    [ "$(row 1)" = "From the menu, select an option to use the menu interface," ] ||
        fail "$size: the menu help does not begin on the first row: '$(row 1)'"
    wait_for "and information on how to use Vardock."
    press Enter
    wait_for "Main menu (enter '?' for help)"
    type_text "4"
    press Enter
    wait_for "MBR actions"
    press_esc
    wait_for "Main menu (enter '?' for help)"
    press_esc
    expect_exit 0

    # The editor: 5 blanks entry 1, whose message stands on the last row of the page, in view;
    # S saves it.
    cp "$WORK/disk.img" "$WORK/edit.img"
    run_vardock --disk 0=edit.img /EPT /DSK:0
    wait_for "[Esc] quit / [S] save / [R] reset / [B] blank / [G] cust.Geo / [1-8] edit entry"
    [ "$(row 1)" = "Edit MBR Partition Table for disk 128 (0) :" ] || fail "$size: the title row is not in view: '$(row 1)'"
    type_text "5"
    wait_for "Partition Table entry 1 blanked"
    [ "$(row "$rows" | sed 's/ *$//')" = "Partition Table entry 1 blanked" ] || [ "$rows" -gt 25 ] ||
        fail "$size: the message row is not the terminal's last row"
    type_text "s"
    expect_exit 0
    wait_for "Changes saved to MBR for disk 128 (0)"
    [ "$(entry_bytes "$WORK/edit.img" 1)" = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" ] ||
        fail "$size: entry 1 was not blanked on the disk"
    echo "ok: $size"
done
echo "PASS"
