#!/usr/bin/env bash
# Keys of every kind at the editor's command loop and at its prompts: cursor and function
# keys, control characters, bytes above 127, escape sequences nobody knows, and a whole entry
# typed at once. Nothing but printable characters reaches a field, and only S writes.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 "800101000706FE3F3F000000C1DB1800"
cp "$WORK/disk.img" "$WORK/before.img"

junk() {
    press Up Down Left Right Home End PPage NPage IC DC Tab
    press F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12
    press C-a C-b C-d C-e C-l C-r C-u C-w
    type_text $'\u00e9\u20ac\u2192'
    type_text $'\e[99~'
    type_text $'\e[1;9Q'
    type_text $'\eOz'
    type_text $'\e[200~'
}

start_terminal 25
run_vardock --disk 0=disk.img --geometry 0=1024/255/63 /EPT /DSK:0
wait_for "[Esc] quit / [S] save"
screen > "$WORK/start.txt"
junk
type_text "x9"
sleep 1
screen | diff "$WORK/start.txt" - >&2 || fail "keys at the command loop changed the screen"

# Inside a prompt: only the printable characters count.
type_text "4"
wait_for_row 25 $'Entry 4, Partition Active (dec) \u25ba_'
type_text "1"
junk
type_text "2"
wait_for_row 25 $'Entry 4, Partition Active (dec) \u25ba12_'
press BSpace BSpace
wait_for_row 25 $'Entry 4, Partition Active (dec) \u25ba_'
press Enter
wait_for_row 25 $'Entry 4, Partition Type (hex) \u25ba_'
press_esc
wait_for_row 25 $'Entry 4, Start Cylinder (dec) \u25ba_'
# The rest of the entry typed at once, with a refused value and the key that leaves its
# message in the middle.
type_text $'0\r1\r1\r10\r255\rq254\r63\r\r\r'
wait_for_row 25 ""
expect_cells 19 1 "Entry 4: 0    00   0    1    1    10   254  63   63          176652" 7 0
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the image changed before S"

# Entry 1 typed at once, then S.
type_text $'1128\r0b\r\r\r\r\r\r\r\r\rs'
expect_exit 0
wait_for "Changes saved to MBR for disk 128 (0)"
for offset in $(changed_offsets "$WORK/before.img" "$WORK/disk.img"); do
    [ "$offset" -ge 446 ] && [ "$offset" -le 509 ] || fail "byte $offset changed"
done
[ "$(entry_bytes "$WORK/disk.img" 1)" = "80 01 01 00 0B 06 FE 3F 3F 00 00 00 C1 DB 18 00" ] ||
    fail "entry 1 is $(entry_bytes "$WORK/disk.img" 1)"
[ "$(entry_bytes "$WORK/disk.img" 4)" = "00 01 01 00 00 FE 3F 0A 3F 00 00 00 0C B2 02 00" ] ||
    fail "entry 4 is $(entry_bytes "$WORK/disk.img" 4)"
echo "PASS"
