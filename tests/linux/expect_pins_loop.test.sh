#!/usr/bin/env bash
# --expect on a loop device: the size is the device's, the MBR disk identifier is read through
# the device, and a loop device has no serial, WWID or model, as sysfs has none for it. A pin
# that holds lets the write go on; one that fails leaves the device unwritten, with no journal.
# Root only (skipped elsewhere).
set -uo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup
export VARDOCK_UNDO_DIR=$work/undo

truncate -s 32M disk.img
printf 'label: dos\nlabel-id: 0xa1b2c3d4\n2048,8192,83\n' | sfdisk -q disk.img || fail "sfdisk"
make_loop loop disk.img 512
size=$(blockdev --getsize64 "$loop")
journals() { find "$VARDOCK_UNDO_DIR" -type f -name '*.undo' 2>/dev/null | wc -l; }

for pin in "serial:S3Z9NX0K|serial not known" "wwid:naa.5000c500a1b2c3d4|wwid not known" \
    "model:QEMU HARDDISK|model not known" "disk-id:d4c3b2a1|disk-id 0xa1b2c3d4" "size:$((size + 512))|size $size"; do
    before=$(sha256sum <"$loop")
    "$vardock" --disk 0="$loop" --expect "0=${pin%%|*}" /BCK /DSK:0 /SEC:5 >out.txt 2>err.txt
    code=$?
    [ $code -eq 1 ] || check "${pin%%|*}: exit code $code, not 1"
    [ "$(cat err.txt)" = "vardock: --expect 0=${pin%%|*}: disk 0 has ${pin#*|}" ] || check "${pin%%|*}: $(cat err.txt)"
    [ "$(sha256sum <"$loop")" = "$before" ] || check "${pin%%|*}: the device was written"
    [ -z "$(find "$VARDOCK_UNDO_DIR" -type f 2>/dev/null)" ] || check "${pin%%|*}: a journal was kept"
done

"$vardock" --disk 0="$loop" --expect "0=size:$size" --expect 0=disk-id:0xA1B2C3D4 /BCK /DSK:0 /SEC:5 >out.txt 2>err.txt ||
    check "pins that hold: $(cat err.txt)"
grep -q "Backup written to sector 5" out.txt || check "no backup with pins that hold: $(cat out.txt)"
[ "$(journals)" -eq 1 ] || check "not one journal after the write"
finish_checks
