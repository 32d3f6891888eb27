#!/bin/bash
# vardock --list names every bound disk with its size and logical sector size, flags a
# read-only device, says which disks are absent, and opens nothing for writing: it does not
# wait for a disk that another program holds locked. Loop devices as root; skipped (77) where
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
echo "ok"
