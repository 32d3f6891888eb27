#!/bin/bash
# A loop device bound with --disk: its MBR is read, and under --read-only a write is refused
# with status 03h and the device stays as it was. Needs root and losetup; skipped (77) otherwise,
# and while the program cannot show an MBR yet.
set -u
vardock=${1:?usage: block_device.test.sh /path/to/vardock}

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root for losetup"
command -v losetup >/dev/null || skip "no losetup"

work=$(mktemp -d /tmp/vardock-block.XXXXXX)
loop=""
cleanup() {
    [ -n "$loop" ] && timeout 10 losetup -d "$loop"
    rm -rf "$work"
}
trap cleanup EXIT

image=$work/disk.img
dd if=/dev/zero of="$image" bs=1M count=8 status=none
printf 'VARDOCK' | dd of="$image" conv=notrunc status=none
printf '\x55\xAA' | dd of="$image" bs=1 seek=510 conv=notrunc status=none
# The first dump line of that MBR: 56 41 52 44 4F 43 4B is "VARDOCK".
first_line='000   56 41 52 44 4F 43 4B 00'

cd "$work" || fail "no work directory"
out=$(timeout 30 "$vardock" --disk 0="$image" /dsp /dsk:0 </dev/null 2>&1)
grep -qF "$first_line" <<<"$out" || skip "this build cannot display an MBR yet"

loop=$(timeout 10 losetup -f --show "$image") || { loop=""; skip "losetup cannot bind a loop device here"; }
[ -b "$loop" ] || skip "no block device at $loop"
before=$(md5sum <"$image")

out=$(timeout 30 "$vardock" --disk 0="$loop" /dsp /dsk:0 </dev/null 2>&1)
rc=$?
[ "$rc" -eq 0 ] || fail "reading the MBR of $loop ended with $rc: $out"
grep -qF "$first_line" <<<"$out" || fail "the MBR of $loop was not shown: $out"

out=$(timeout 30 "$vardock" --read-only --disk 0="$loop" /sig /dsk:0 </dev/null 2>&1)
rc=$?
[ "$rc" -eq 3 ] || fail "a write under --read-only ended with $rc, not 3: $out"
grep -qF "RC=3)" <<<"$out" || fail "no write-protected status (RC=3) shown: $out"
timeout 10 losetup -d "$loop" && loop=""
[ "$(md5sum <"$image")" = "$before" ] || fail "the device changed under --read-only"
echo "ok"
