#!/usr/bin/env bash
# The partition-table editor in an 80x25 terminal: a full edit of one entry with a refused
# value, the LBA values computed from typed CHS, S writing exactly bytes 446-509, and the
# terminal given back with the result line and "End" on the normal screen.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

ENTRY1="80 01 01 00 07 FE 3F 63 3F 00 00 00 C1 DB 18 00"
make_image "$WORK/disk.img" 1048576 "$(echo "$ENTRY1" | tr -d ' ')"
cp "$WORK/disk.img" "$WORK/before.img"

start_terminal 25
run_vardock --disk 0=disk.img --geometry 0=1024/255/63 /EPT /DSK:0
wait_for "[Esc] quit / [S] save"
alternate_screen_on || fail "the editor is not on the alternate screen"

# The screen as the editor draws it.
wait_for_row 1 "Edit MBR Partition Table for disk 128 (0) :"
wait_for_row 3 "Geometry values used for LBA calculations : Heads - 254, Sectors - 63 (BIOS)"
expect_cells 14 1 "[Esc] quit / [S] save / [R] reset / [B] blank / [G] cust.Geo / [1-8] edit entry" 14 1
expect_cells 4 1 "cur" 11 1
expect_cells 15 1 "new" 11 1
expect_cells 4 4 "      ACT  TYPE START-C/H/S" 7 1
expect_cells 5 1 "Entry 1: 128  07   0    1    1    99   254  63   63          1629121" 7 0
expect_cells 10 1 "Entry 1: $ENTRY1" 7 0

# Entry 2: a refused active flag, its message, then accepted values.
type_text "2"
wait_for_row 25 $'Entry 2, Partition Active (dec) \u25ba_'
expect_cells 17 1 "Entry 2" 15 0
expect_cells 17 10 "0  " 15 0
type_text "1"
wait_for_row 25 $'Entry 2, Partition Active (dec) \u25ba1_'
expect_cells 25 34 "1" 14 0
press Enter
wait_for_row 25 "Invalid entry for Partition Active value (must be 0 or 128). press a key"
press F1
wait_for_row 25 $'Entry 2, Partition Active (dec) \u25ba_'
type_text "128"
press Enter
wait_for_row 25 $'Entry 2, Partition Type (hex) \u25ba_'
expect_cells 17 10 "128" 7 0
expect_cells 17 15 "00" 15 0
type_text "0c"
wait_for_row 25 $'Entry 2, Partition Type (hex) \u25ba0C_'
press Enter
answer() {
    wait_for_row 25 "Entry 2, $1 (dec) "$'\u25ba_'
    type_text "$2"
    press Enter
}
answer "Start Cylinder" 100
answer "Start Head" 0
answer "Start Sector" 1
answer "End Cylinder" 1023
answer "End Head" 254
answer "End Sector" 63
wait_for_row 25 $'Entry 2, LBA Start (dec) \u25ba_'
# Computed from 100/0/1 to 1023/254/63 with 255 heads and 63 sectors.
expect_cells 17 50 "1606500   " 15 0
expect_cells 17 62 "14844060  " 15 0
press Enter
wait_for_row 25 $'Entry 2, LBA Length (dec) \u25ba_'
press Enter
wait_for_row 25 ""
expect_cells 17 1 "Entry 2: 128  0C   100  0    1    1023 254  63   1606500     14844060" 7 0

# Nothing is written before S.
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the image changed before S"
type_text "S"
expect_exit 0
alternate_screen_on && fail "the alternate screen is still on"
wait_for "Changes saved to MBR for disk 128 (0)"
wait_for "End"

for offset in $(changed_offsets "$WORK/before.img" "$WORK/disk.img"); do
    [ "$offset" -ge 446 ] && [ "$offset" -le 509 ] || fail "byte $offset changed"
done
[ "$(entry_bytes "$WORK/disk.img" 1)" = "$ENTRY1" ] || fail "entry 1 changed"
[ "$(entry_bytes "$WORK/disk.img" 2)" = "80 00 01 64 0C FE FF FF 64 83 18 00 9C 80 E2 00" ] ||
    fail "entry 2 is $(entry_bytes "$WORK/disk.img" 2)"
echo "PASS"
