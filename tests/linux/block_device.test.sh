#!/bin/bash
# A loop device bound with --disk: its MBR is read, and under --read-only a write is refused
# with status 03h and the device stays as it was. Needs root and losetup; skipped (77) otherwise.
set -u
vardock=$(realpath "${1:?usage: block_device.test.sh /path/to/vardock}")
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup

image=$work/disk.img
dd if=/dev/zero of="$image" bs=1M count=8 status=none
printf 'VARDOCK' | dd of="$image" conv=notrunc status=none
printf '\x55\xAA' | dd of="$image" bs=1 seek=510 conv=notrunc status=none
# The first dump line of that MBR: 56 41 52 44 4F 43 4B is "VARDOCK".
first_line='000   56 41 52 44 4F 43 4B 00'

make_loop loop "$image"
before=$(md5sum <"$loop")

out=$(timeout 30 "$vardock" --disk 0="$loop" /dsp /dsk:0 </dev/null 2>&1)
rc=$?
[ "$rc" -eq 0 ] || fail "reading the MBR of $loop ended with $rc: $out"
grep -qF "$first_line" <<<"$out" || fail "the MBR of $loop was not shown: $out"

out=$(timeout 30 "$vardock" --read-only --disk 0="$loop" /sig /dsk:0 </dev/null 2>&1)
rc=$?
[ "$rc" -eq 3 ] || fail "a write under --read-only ended with $rc, not 3: $out"
grep -qF "RC=3)" <<<"$out" || fail "no write-protected status (RC=3) shown: $out"
[ "$(md5sum <"$loop")" = "$before" ] || fail "the device changed under --read-only"
echo "PASS"
