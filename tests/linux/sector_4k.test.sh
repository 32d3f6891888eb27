#!/bin/bash
# A device with 4096-byte logical sectors is read and written in 512-byte sectors: /DSP shows
# the first 512 bytes, /ST0 saves track 0 byte for byte, /CT0 zeroes sectors 2-63 and not a byte
# of the 4096-byte block around the track's end beyond them, /RT0 puts everything back and /VT0
# finds it equal; each compared with dd. Loop devices as root; skipped (77) where they cannot
# be made.
set -u
vardock=${1:?usage: sector_4k.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup od cmp

head -c 8M /dev/urandom >disk.img
# No partition table (a random 55h AAh would make the kernel's partitions a part of the test).
printf '\0\0' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none
cp disk.img original.img
make_loop loop disk.img 4096
run() {
    out=$(timeout 60 "$vardock" --disk 0="$loop" "$@" </dev/null 2>err)
    rc=$?
    [ "$rc" -eq 0 ] || fail "$* ended with $rc: $out $(cat err)"
    [ -s err ] && fail "$* wrote to standard error: $(cat err)"
}
device_bytes() { dd if="$loop" bs=512 skip="$1" count="$2" status=none; }

run /dsp /dsk:0
shown=$(grep -E '^[0-9]{3}   ' <<<"$out" | cut -c7-53 | tr -d ' \n')
expected=$(device_bytes 0 1 | od -An -tx1 -v | tr -d ' \n' | tr a-f A-F)
[ "$shown" = "$expected" ] || fail "/DSP shows other bytes than dd reads"

run /st0 /dsk:0 /fil:track0
[ -f TRACK0.128 ] || fail "/ST0 made no TRACK0.128"
sectors=$(( $(stat -c %s TRACK0.128) / 512 ))
[ "$sectors" -eq 63 ] || fail "track 0 has $sectors sectors, not 63"
cmp -s TRACK0.128 <(device_bytes 0 63) || fail "TRACK0.128 differs from the first 63 sectors"

run /ct0 /dsk:0
cmp -s <(device_bytes 1 62) <(head -c $((62 * 512)) /dev/zero) || fail "/CT0 did not zero sectors 2-63"
cmp -s <(device_bytes 0 1) <(head -c 512 original.img) || fail "/CT0 changed sector 1"
# Sector 64 shares the 4096-byte block of sectors 57-64 with the end of track 0.
cmp -s <(device_bytes 63 8) <(dd if=original.img bs=512 skip=63 count=8 status=none) ||
    fail "/CT0 changed bytes past track 0"

run /rt0 /dsk:0 /fil:track0
cmp -s "$loop" original.img || fail "after /RT0 the device differs from what it was"
run /vt0 /dsk:0 /fil:track0
echo "ok"
