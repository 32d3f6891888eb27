#!/bin/bash
# One disk, one binding: an image and the loop device bound to it, by any path, are one disk,
# and binding both is an option error. An image that backs a loop device is written as that
# device is: under its lock, with its in-use warning, and with its kernel partitions brought
# in line with the new table. Loop devices as root; skipped (77) where they cannot be made.
set -u
vardock=${1:?usage: loop_image.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup

locked() { ! flock -n -s "$1" true; }

truncate -s 32M disk.img
printf 'label: dos\n2048,8192,83\n12288,4096,83\n16384,4096,83\n' | sfdisk -q disk.img >/dev/null 2>&1 ||
    fail "sfdisk cannot write the table to disk.img"
make_loop loop disk.img 512
timeout 10 partx -a "$loop" 2>/dev/null
[ "$(kernel_partitions "$loop" | wc -l)" -eq 3 ] || skip "the kernel takes no partitions of $loop (partx -a)"
ln -s disk.img link.img

# Both bound: an option error, whichever comes first and through whichever path.
for pair in "disk.img $loop" "$loop disk.img" "link.img $loop" "$loop $work/disk.img"; do
    set -- $pair
    out=$(timeout 20 "$vardock" --disk 0="$1" --disk 1="$2" /DSP /DSK:0 </dev/null 2>err)
    rc=$?
    [ "$rc" -eq 1 ] || fail "--disk 0=$1 --disk 1=$2 ended with $rc: ${out:0:300}"
    [ -z "$out" ] || fail "--disk 0=$1 --disk 1=$2 ran: ${out:0:300}"
    [ "$(cat err)" = "vardock: --disk 1=$2: the same file or device as disk 0 ($1)" ] ||
        fail "--disk 0=$1 --disk 1=$2: $(cat err)"
done

# Written under the loop device's lock.
start_holder flock "$loop" sleep 3
until_true 10 locked "$loop" || fail "flock did not take the lock of $loop"
out=$(timeout 60 "$vardock" --disk 0=disk.img /bck /dsk:0 /sec:10 </dev/null 2>err)
rc=$?
[ "$rc" -eq 0 ] || fail "/BCK on disk.img ended with $rc: $out $(cat err)"
grep -qxF "vardock: $loop: another program holds the disk's lock; waiting up to 10 seconds" err ||
    fail "writing disk.img did not wait for the lock of $loop: $(cat err)"
wait "$holder"

# The kernel's partitions follow a table changed through the image.
out=$(timeout 60 "$vardock" --disk 0=disk.img /ptm:z2 /dsk:0 </dev/null 2>err)
rc=$?
[ "$rc" -eq 0 ] || fail "/PTM:Z2 on disk.img ended with $rc: $out $(cat err)"
expect_kernel_matches_table "$loop" "after /PTM:Z2 on disk.img"
kernel_partitions "$loop" | grep -q '^2 ' && fail "the kernel still shows partition 2 of $loop"

# A mounted partition of the loop device is warned about.
if command -v mkfs.ext4 >/dev/null 2>&1 && node=$(partition_node "$loop" 1) &&
    mkfs.ext4 -q -F "$node" >/dev/null 2>&1 && mkdir mnt && mount "$node" "$work/mnt" 2>/dev/null; then
    loop_mounts+=("$work/mnt")
    out=$(timeout 60 "$vardock" --disk 0=disk.img /rst /dsk:0 /sec:10 </dev/null 2>err)
    rc=$?
    [ "$rc" -eq 0 ] || fail "/RST on disk.img ended with $rc: $out $(cat err)"
    grep -q "^vardock: $loop: warning: partition 1 is mounted on $work/mnt; the disk is written while in use\$" err ||
        fail "no in-use warning for the mounted partition of $loop: $(cat err)"
    expect_kernel_matches_table "$loop" "after /RST on disk.img"
else
    echo "ext4 cannot be mounted here: the in-use warning is not tried"
fi
echo "ok"
