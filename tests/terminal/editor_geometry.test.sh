#!/usr/bin/env bash
# The editor in an 80x50 terminal: G with a typed geometry drives the LBA calculation, G again
# goes back to the BIOS values, and Esc after changes writes nothing.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 "800101000706FE3F3F000000C1DB1800"
cp "$WORK/disk.img" "$WORK/before.img"

start_terminal 50
run_vardock --disk 0=disk.img --geometry 0=600/64/63 /EPT /DSK:0
wait_for "[Esc] quit / [S] save"
wait_for_row 3 "Geometry values used for LBA calculations : Heads - 63, Sectors - 63 (BIOS)"
[ -z "$(screen | sed -n '26,50p' | tr -d ' \n')" ] || fail "rows below the page are not empty"

type_text "g"
wait_for_row 25 $'Enter custom Head value \u25ba_'
type_text "15"
press Enter
wait_for_row 25 $'Enter custom Sector value \u25ba_'
type_text "321"
wait_for_row 25 $'Enter custom Sector value \u25ba32_'
press BSpace
wait_for_row 25 $'Enter custom Sector value \u25ba3_'
type_text "2"
press Enter
wait_for_row 25 "Now using custom Head/Cyl values for LBA calculations"
wait_for_row 3 "Geometry values used for LBA calculations : Heads - 15, Sectors - 32 (CUST)"

# Entry 3 from 2/3/4 to 5/6/7 with 16 heads and 32 sectors: LBA 1123, length 1636.
type_text "3"
wait_for_row 25 $'Entry 3, Partition Active (dec) \u25ba_'
press Enter
wait_for_row 25 $'Entry 3, Partition Type (hex) \u25ba_'
type_text "83"
press Enter
for answer in 2 3 4 5 6 7; do
    before=$(row 25)
    type_text "$answer"
    press Enter
    for ((i = 0; i < 100; i++)); do [ "$(row 25)" != "$before" ] && break; sleep 0.1; done
done
wait_for_row 25 $'Entry 3, LBA Start (dec) \u25ba_'
expect_cells 18 50 "1123      " 15 0
expect_cells 18 62 "1636      " 15 0
press Enter
wait_for_row 25 $'Entry 3, LBA Length (dec) \u25ba_'
press_esc
wait_for_row 25 ""
expect_cells 18 1 "Entry 3: 0    83   2    3    4    5    6    7    1123        1636" 7 0

type_text "G"
wait_for_row 25 "Now using BIOS Head/Cyl values for LBA calculations"
wait_for_row 3 "Geometry values used for LBA calculations : Heads - 63, Sectors - 63 (BIOS)"
expect_cells 18 1 "Entry 3: 0    83   2    3    4    5    6    7    1123        1636" 7 0

press_esc
expect_exit 0
wait_for "Changes NOT saved to MBR for disk 128 (0)"
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "Esc wrote to the image"
echo "PASS"
