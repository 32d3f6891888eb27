#!/usr/bin/env bash
# Failures at the end of an edit are shown on the normal screen below the editor's last page,
# with the right exit code, and the terminal is given back: a disk that refuses the write, and
# a read-only backup file that goes to the error trap.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 "800101000706FE3F3F000000C1DB1800"
cp "$WORK/disk.img" "$WORK/before.img"

# A valid backup file of that MBR for disk 0.
python3 - "$WORK/disk.img" "$WORK/MBR_BACK.128" <<'PY'
import sys
image = bytearray(open(sys.argv[1], "rb").read(512))
image[510:512] = b"\xbb\xbb"
lines = ["Vardock", "2.2.100", "MBR128"]
for k in range(16):
    chunk = image[32 * k:32 * k + 32]
    lines.append(chunk.hex().upper() + "%04X" % sum(b + j + 1 for j, b in enumerate(chunk)))
open(sys.argv[2], "wb").write("".join(line + "\r\n" for line in lines).encode())
PY
chmod 444 "$WORK/MBR_BACK.128"
cp "$WORK/MBR_BACK.128" "$WORK/backup-before"

start_terminal 25
run_vardock --disk 0=disk.img --read-only /EPT /DSK:0
wait_for "[Esc] quit / [S] save"
type_text "8S"
expect_exit 3
wait_for_line "-! Could not read/write selected disk (RC=3)"
wait_for_line "- Exit errorlevel is 3"
alternate_screen_on && fail "the alternate screen is still on"
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the read-only image changed"

tm send-keys -t "$PANE" -l "clear"
press Enter
run_vardock --disk 0=disk.img /EPT /DSK:0 /FIL:MBR_BACK
wait_for "[Esc] quit / [S] save"
wait_for_row 2 "Validating MBR backup...Ok"
type_text "5"
wait_for_row 25 "Partition Table entry 1 blanked"
type_text "S"
expect_exit 2
wait_for_line "Changes saved to MBR backup for disk 128 (0), to file MBR_BACK.128"
wait_for_line "  (target)file is read-only"
expect_cells "$(line_number "! Error")" 1 "! Error" 12 d
wait_for_line "- Exit errorlevel is 2"
alternate_screen_on && fail "the alternate screen is still on"
cmp -s "$WORK/MBR_BACK.128" "$WORK/backup-before" || fail "the read-only backup file changed"
cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "the disk changed"
echo "PASS"
