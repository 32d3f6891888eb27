#!/bin/bash
# vardock --list names every bound disk with its size and logical sector size, flags a
# read-only device, says which disks are absent, and opens nothing for writing: it does not
# wait for a disk that another program holds locked. A loop device without a backing file has
# no backing file, not a size of 0 bytes. Loop devices as root; skipped (77) where
# they cannot be made.
set -u
vardock=${1:?usage: disk_list.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup

truncate -s 16M small.img
truncate -s 32M large.img
truncate -s 8M disk.img
make_loop small small.img 512
make_loop large large.img 4096 --read-only
start_holder flock "$small" sleep 60
sleep 0.5

started=$SECONDS
out=$(timeout 30 "$vardock" --disk 0="$small" --disk 1="$large" --disk 3=disk.img --list 2>err)
rc=$?
[ "$rc" -eq 0 ] || fail "--list ended with $rc: $out $(cat err)"
[ $((SECONDS - started)) -lt 5 ] || fail "--list waited for the lock of $small"
[ -s err ] && fail "--list wrote to standard error: $(cat err)"
expected="disk 0 (drive 128): $small, 16.0 MiB, logical sectors of 512 bytes, table none, backing file $(pwd -P)/small.img
disk 1 (drive 129): $large, 32.0 MiB, logical sectors of 4096 bytes, table none, read-only, backing file $(pwd -P)/large.img
disk 2 (drive 130): absent
disk 3 (drive 131): disk.img, 8.0 MiB, image file, logical sectors of 512 bytes, table none"
[ "$out" = "$expected" ] || fail "--list shows
$out
instead of
$expected"

# A loop device that no file is bound to has no size at all: "no backing file", not "0 bytes".
# A free one is found and looked at; another program may bind it meanwhile, so the look counts
# only when the device is still free after it.
for attempt in 1 2 3 4 5; do
    unbound=$(timeout 20 losetup -f 2>/dev/null) || skip "losetup finds no free loop device"
    [ -b "$unbound" ] || skip "no block device at $unbound"
    out=$(timeout 30 "$vardock" --disk 0="$unbound" --list 2>err) || fail "--list of $unbound: $out $(cat err)"
    losetup "$unbound" >/dev/null 2>&1 || break
    unbound=
done
[ -n "$unbound" ] || skip "every free loop device was bound by another program while it was listed"
grep -qE "^disk 0 \(drive 128\): $unbound, no backing file, logical sectors of [0-9]* bytes(, [^,]*)*$" <<<"$out" ||
    fail "an unbound loop device is listed as: $out"
echo "ok"
