#!/bin/bash
# After a command changes the partition table of a whole-disk block device, the kernel's
# partitions (/sys/block/loopN/loopNpK) are those of the table on the disk, primary and logical,
# for 512- and 4096-byte logical sectors: after /PTM:Z2, and after /RST brings the table back to
# a kernel that had none. Loop devices as root; skipped (77) where they cannot be made.
set -u
vardock=${1:?usage: kernel_partitions.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup

# check_sector_size SIZE TABLE: a 32 MiB disk with that table (in logical sectors).
check_sector_size() {
    local size=$1 table=$2 loop out rc
    truncate -s 32M "disk$size.img"
    make_loop loop "disk$size.img" "$size"
    printf '%b' "$table" | sfdisk -q "$loop" >/dev/null 2>&1 || fail "sfdisk cannot write the table to $loop"
    timeout 10 partx -a "$loop" 2>/dev/null
    # (partx leaves out the extended entry's stub on 4096-byte sectors; the kernel has one.)
    [ -n "$(kernel_partitions "$loop")" ] || skip "the kernel takes no partitions of $loop (partx -a)"

    out=$(timeout 60 "$vardock" --disk 0="$loop" /bck /dsk:0 /sec:10 </dev/null 2>&1) || fail "/BCK: $out"
    out=$(timeout 60 "$vardock" --disk 0="$loop" /ptm:z2 /dsk:0 </dev/null 2>&1)
    rc=$?
    [ "$rc" -eq 0 ] || fail "/PTM:Z2 on $loop ended with $rc: $out"
    expect_kernel_matches_table "$loop" "$size-byte sectors, after /PTM:Z2"
    kernel_partitions "$loop" | grep -q '^2 ' && fail "partition 2 is still known after /PTM:Z2"

    timeout 10 partx -d "$loop" 2>/dev/null
    out=$(timeout 60 "$vardock" --disk 0="$loop" /rst /dsk:0 /sec:10 </dev/null 2>&1)
    rc=$?
    [ "$rc" -eq 0 ] || fail "/RST on $loop ended with $rc: $out"
    expect_kernel_matches_table "$loop" "$size-byte sectors, after /RST"
    [ "$(kernel_partitions "$loop" | cut -d' ' -f1 | tr '\n' ' ')" = "1 2 3 5 6 " ] ||
        fail "after /RST the kernel shows $(kernel_partitions "$loop" | tr '\n' ';')"
    grep -q "vardock: $loop" <<<"$out" && fail "a disk not in use got a notice: $out"
}

check_sector_size 512 'label: dos\n2048,4096,83\n8192,4096,83\n16384,,5\n16448,2000,83\n20480,,83\n'
check_sector_size 4096 'label: dos\n256,512,83\n1024,512,83\n2048,,5\n2056,250,83\n2560,,83\n'
echo "ok"
