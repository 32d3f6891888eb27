#!/bin/bash
# The --force gate on loop devices: without --force, no sector of a mounted partition and no
# table entry of one is written, a track 0 action that would touch one writes none of its
# sectors, and a GPT of 4096-byte sectors keeps its header at byte 4096, on the device and in
# the image behind it. e2fsck and sgdisk check what was kept. Loop devices as root; skipped (77)
# where they cannot be made or ext4 cannot be mounted.
set -u
vardock=${1:?usage: force_gate.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup mkfs.ext4 e2fsck mount umount mknod sgdisk cmp

# run EXPECTED_CODE COMMAND...: vardock on disk 0 = $loop; its output in $out, standard error in err.
run() {
    local expected=$1 code=0
    shift
    # shellcheck disable=SC2068
    out=$(timeout 60 "$vardock" --disk 0="$loop" $@ </dev/null 2>err) || code=$?
    [ "$code" -eq "$expected" ] || fail "$* ended with $code, not $expected: $out $(cat err)"
}

# The exit code that the real run of the command ends with here.
run_code() { timeout 60 "$vardock" --disk 0="$loop" "$@" </dev/null >/dev/null 2>&1; echo $?; }

track0() { dd if="$loop" bs=512 count=63 status=none | od -An -tx1 | md5sum; }

# expect_refused WHAT: track 0 is as it was, and one line on standard error refuses WHAT (an
# extended regular expression).
expect_refused() {
    [ "$(track0)" = "$before" ] || fail "a refused command changed track 0 ($*)"
    [ "$(wc -l <err)" -eq 1 ] && grep -qE "not written: it would change $1; --force writes it$" err ||
        fail "expected one refusal of $1, got: $(cat err)"
}

# mount_ext4 IMAGE TABLE MKFS_OPTIONS...: a loop device on IMAGE with the DOS table, ext4 made on
# its partition 1 and mounted on $work/mnt; sets $loop and $node.
mount_ext4() {
    local image=$1 table=$2
    shift 2
    truncate -s 40M "$image"
    make_loop loop "$image" 512
    printf 'label: dos\n%s\n' "$table" | sfdisk -q "$loop" >/dev/null 2>&1 || fail "sfdisk cannot write $table"
    timeout 10 partx -a "$loop" 2>/dev/null
    [ -e "/sys/block/${loop#/dev/}/${loop#/dev/}p1" ] || skip "the kernel takes no partitions of $loop (partx -a)"
    node=$(partition_node "$loop" 1)
    mkfs.ext4 -q -F "$@" "$node" >/dev/null 2>&1 || skip "mkfs.ext4 fails on $node"
    mkdir -p mnt
    mount "$node" "$work/mnt" 2>/dev/null || skip "ext4 cannot be mounted here"
    loop_mounts+=("$work/mnt")
}

unmount_and_check() {
    umount "$work/mnt" || fail "cannot unmount"
    e2fsck -fn "$node" >/dev/null 2>&1 || fail "e2fsck finds the file system damaged: $(e2fsck -fn "$node" 2>&1 | tail -3)"
}

# ext4 at sector 33: its first sector is zero, its superblock at sectors 35-36.
mount_ext4 ext33.img 32,20000,83
before=$(track0)
run 3 /CT0 /DSK:0
[ "$(grep -c '^Error wiping sector' <<<"$out")" -eq 62 ] || fail "/CT0 refused: $out"
mounted="partition 1, which is mounted on $work/mnt"
expect_refused "sectors 35-[0-9]+ of $mounted"
run 3 /WT0 /DSK:0
expect_refused "sectors 35-[0-9]+ of $mounted and the table entry of $mounted"
run 3 /BPT /DSK:0
grep -qx "Blank Partition Table in MBR for disk 128 (0) :" <<<"$out" && grep -q "RC=3" <<<"$out" || fail "/BPT: $out"
expect_refused "the table entry of $mounted"
run 3 /PTM:Z1 /DSK:0
expect_refused "the table entry of $mounted"
# The dry run judges as the real run does: the same refusal, output and exit code.
for command in "/PTM:Z1 /DSK:0" "/CT0 /DSK:0"; do
    run "$(run_code $command)" $command
    real_out=$out
    real_err=$(cat err)
    run "$(run_code $command)" -n $command
    [ "$out" = "$real_out" ] || fail "-n $command: standard output differs from the real run's: $out"
    [ "$(cat err)" = "$real_err" ] || fail "-n $command: standard error differs from the real run's: $(cat err)"
    [ "$(track0)" = "$before" ] || fail "-n $command changed track 0"
done
# A spare sector before the partition and the boot code are not the partition's.
run 0 /BCK /DSK:0 /SEC:10
run 0 /RBC /DSK:0
unmount_and_check
loop_cleanup_one() { timeout 10 partx -d "$loop" 2>/dev/null; timeout 10 losetup -d "$loop" 2>/dev/null; forget_loop "$loop"; }
loop_cleanup_one

# ext4 of 1 KiB blocks at sector 3: spare sectors 3 to 10 are the file system's.
mount_ext4 ext3.img 2,60000,83 -b 1024
before=$(track0)
run 2 /BCK /DSK:0 /SEC:10
grep -qx -- "- Backup NOT written to sector 10" <<<"$out" || fail "/BCK /SEC:10: $out"
expect_refused "sector 10 of partition 1, which is mounted on $work/mnt"
run 0 /CHK /DSK:0
[ "$(grep -c "is not blank, will not be auto-selected" <<<"$out")" -eq 8 ] || fail "/CHK: $out"
run 0 /BCK /DSK:0 /SEC
grep -qx "Backup written to sector 2" <<<"$out" || fail "/BCK /SEC: $out"
unmount_and_check
loop_cleanup_one

# A GPT on a device of 4096-byte sectors: sector 9 is its header, on the device and in the image.
truncate -s 16M gpt4k.img
make_loop loop gpt4k.img 4096
printf 'label: gpt\n,4M\n' | sfdisk -q "$loop" >/dev/null 2>&1 || fail "sfdisk cannot write a GPT to $loop"
before=$(track0)
run 2 /BCK /DSK:0 /SEC:9
expect_refused "the primary GPT header \\(bytes 4096-8191\\)"
sgdisk -v "$loop" 2>&1 | grep -q "No problems found" || fail "sgdisk finds problems: $(sgdisk -v "$loop" 2>&1)"
loop_cleanup_one
cp gpt4k.img gpt4k.before
out=$(timeout 60 "$vardock" --disk 0="$work/gpt4k.img" /BCK /DSK:0 /SEC:9 </dev/null 2>err)
[ $? -eq 2 ] && grep -qF "the primary GPT header (bytes 4096-8191)" err || fail "the image of 4096-byte sectors: $out $(cat err)"
cmp -s gpt4k.img gpt4k.before || fail "the image changed"
echo "ok"
