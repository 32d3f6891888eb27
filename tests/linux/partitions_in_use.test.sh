#!/bin/bash
# A disk with a mounted partition: a write warns first that the disk is in use; after the table
# changed, the kernel's other partitions follow the table and the mounted one keeps its place,
# reported in one line; --list flags the disk as in use. A partition that another program has
# open is kept too (the kernel refuses to remove it), and one opened exclusively is named in the
# warning. Loop devices as root; skipped (77) where they cannot be made or ext4 cannot be
# mounted.
set -u
vardock=${1:?usage: partitions_in_use.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup mkfs.ext4 mount umount mknod mountpoint python3

truncate -s 32M disk.img
make_loop loop disk.img 512
printf 'label: dos\n2048,8192,83\n12288,4096,83\n16384,4096,83\n' | sfdisk -q "$loop" >/dev/null 2>&1 ||
    fail "sfdisk cannot write the table to $loop"
timeout 10 partx -a "$loop" 2>/dev/null
[ "$(kernel_partitions "$loop" | wc -l)" -eq 3 ] || skip "the kernel takes no partitions of $loop (partx -a)"
node=$(partition_node "$loop" 1)
mkfs.ext4 -q -F "$node" >/dev/null 2>&1 || skip "mkfs.ext4 fails on $node"
mkdir mnt
mount "$node" "$work/mnt" 2>/dev/null || skip "ext4 cannot be mounted here"
loop_mounts+=("$work/mnt")

listing=$(timeout 30 "$vardock" --disk 0="$loop" --list 2>&1) || fail "--list: $listing"
grep -qF "disk 0 (drive 128): $loop, 32.0 MiB, logical sectors of 512 bytes, table dos, in use, ${loop}p1 mounted on $work/mnt" <<<"$listing" ||
    fail "--list does not flag the mounted disk as in use: $listing"

out=$(timeout 60 "$vardock" --disk 0="$loop" /bck /dsk:0 /sec:10 </dev/null 2>err) || fail "/BCK: $out $(cat err)"
[ "$(grep -c "vardock: $loop: warning: partition 1 is mounted on $work/mnt" err)" -eq 1 ] ||
    fail "no single in-use warning before the write: $(cat err)"

# Zapping the entry of the mounted partition 1 is refused without --force, and nothing changes.
before=$(kernel_partitions "$loop")
mbr=$(dd if="$loop" bs=512 count=1 status=none | md5sum)
out=$(timeout 60 "$vardock" --disk 0="$loop" /ptm:z1z3 /dsk:0 </dev/null 2>err)
[ $? -eq 3 ] || fail "/PTM:Z1Z3 without --force was not refused: $out $(cat err)"
grep -qxF "vardock: $loop: not written: it would change the table entry of partition 1, which is mounted on $work/mnt; --force writes it" err ||
    fail "no refusal line: $(cat err)"
[ "$(dd if="$loop" bs=512 count=1 status=none | md5sum)" = "$mbr" ] || fail "the refused write changed the MBR"

# With --force: 3 goes, 1 stays and is reported, 2 is left as it is.
out=$(timeout 60 "$vardock" --disk 0="$loop" --force /ptm:z1z3 /dsk:0 </dev/null 2>err)
rc=$?
[ "$rc" -eq 0 ] || fail "/PTM:Z1Z3 ended with $rc: $out $(cat err)"
expected="vardock: $loop: partition 1 is in use; the kernel keeps it until it is released or the machine restarts"
[ "$(grep -cxF "$expected" err)" -eq 1 ] || fail "the partition in use is not reported in one line: $(cat err)"
[ "$(grep -c "^vardock: $loop: warning: partition 1 is mounted" err)" -eq 1 ] || fail "the in-use warning is not given once: $(cat err)"
[ "$(grep -n "warning:" err | head -1 | cut -d: -f1)" -lt "$(grep -nF "$expected" err | cut -d: -f1)" ] ||
    fail "the warning does not come before the write: $(cat err)"
[ "$(kernel_partitions "$loop")" = "$(grep -E '^(1|2) ' <<<"$before")" ] ||
    fail "after /PTM:Z1Z3 the kernel shows $(kernel_partitions "$loop" | tr '\n' ';'), not partitions 1 and 2 as before"

# The table comes back: partition 3 is added, partition 1 is as the kernel has it: no report.
out=$(timeout 60 "$vardock" --disk 0="$loop" --force /rst /dsk:0 /sec:10 </dev/null 2>err)
rc=$?
[ "$rc" -eq 0 ] || fail "/RST ended with $rc: $out $(cat err)"
expect_kernel_matches_table "$loop" "after /RST with partition 1 mounted"
grep -q "is in use;" err && fail "an unchanged partition in use was reported: $(cat err)"
mountpoint -q "$work/mnt" || fail "the mount went away"

# hold_open NODE [exclusive]: a program that keeps NODE open for a minute; returns once it has
# opened it (it says so by making the file "held").
hold_open() {
    rm -f held
    start_holder python3 -c 'import os, sys, time
flags = os.O_RDONLY | (os.O_EXCL if sys.argv[2] == "exclusive" else 0)
os.open(sys.argv[1], flags)
open("held", "w").close()
time.sleep(60)' "$1" "${2:-shared}"
    # Until the program has the node open (a slow start must not let the write come first).
    local i
    for ((i = 0; i < 300; i++)); do
        kill -0 "$holder" 2>/dev/null || fail "cannot hold $1 open"
        [ "$(readlink /proc/"$holder"/fd/* 2>/dev/null | grep -cxF "$1")" -ge 1 ] && return 0
        sleep 0.1
    done
    fail "$1 was not opened within 30 seconds"
}
kept2="vardock: $loop: partition 2 is in use; the kernel keeps it until it is released or the machine restarts"

# Partition 2 open elsewhere, seen by nothing but the kernel's refusal to remove it.
hold_open "$(partition_node "$loop" 2)"
before=$(kernel_partitions "$loop")
out=$(timeout 60 "$vardock" --disk 0="$loop" /ptm:z2 /dsk:0 </dev/null 2>err)
[ "$(grep -cxF "$kept2" err)" -eq 1 ] || fail "the open partition 2 is not reported: $(cat err) ($out)"
[ "$(kernel_partitions "$loop")" = "$before" ] || fail "the kernel's partitions changed: $(kernel_partitions "$loop")"
kill -- "-$holder"
wait "$holder" 2>/dev/null
timeout 60 "$vardock" --disk 0="$loop" /rst /dsk:0 /sec:10 </dev/null >/dev/null 2>&1 || fail "/RST"

# Partition 2 opened exclusively, with its node in /dev as udev would make it: warned about.
name=${loop#/dev/}p2
if [ ! -e "/dev/$name" ]; then
    dev=$(cat "/sys/block/${loop#/dev/}/$name/dev")
    mknod "/dev/$name" b "${dev%%:*}" "${dev##*:}" || fail "cannot make /dev/$name"
    trap 'rm -f "/dev/$name"; loop_cleanup' EXIT
fi
hold_open "/dev/$name" exclusive
out=$(timeout 60 "$vardock" --disk 0="$loop" /ptm:z2 /dsk:0 </dev/null 2>err)
grep -qF "not written: it would change the table entry of partition 2, which is in use; --force writes it" err ||
    fail "the entry of the exclusively open partition 2 was not kept: $(cat err) ($out)"
out=$(timeout 60 "$vardock" --disk 0="$loop" --force /ptm:z2 /dsk:0 </dev/null 2>err)
grep -qxF "vardock: $loop: warning: partition 1 is mounted on $work/mnt and partition 2 is in use; the disk is written while in use" err ||
    fail "the exclusively open partition is not named in the warning: $(cat err)"
[ "$(grep -cxF "$kept2" err)" -eq 1 ] || fail "the open partition 2 is not reported: $(cat err) ($out)"
echo "ok"
