#!/usr/bin/env bash
# --repair-gpt on loop devices of 512- and 4096-byte sectors, judged by sgdisk -v (its whole
# output the "No problems found." paragraph) and by the kernel's partitions: damaged primary
# entries (the kernel, which lost a partition meanwhile, gets it back from the repaired table)
# and a disk grown by 16 MiB. Each with a -n row (nothing written) and an --undo row (the
# device byte-identical to before the repair). --repair-gpt needs no --force for the GPT itself,
# but a partition in use stays guarded: the protective entry of a grown disk whose partition is
# mounted changes only with --force; so does a repair whose backup, which it rebuilds the lost
# primary from, would shrink or drop the GPT entry of a mounted ext4 partition.
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup sgdisk cmp truncate mkfs.ext2 mkfs.ext4 mount umount mountpoint

# run EXPECTED_CODE ARGS...: output in $out, standard error in the file err.
run() {
    local expected=$1 code=0
    shift
    out=$("$vardock" "$@" </dev/null 2>err) || code=$?
    [ "$code" -eq "$expected" ] || fail "$* ended with $code, not $expected: $out $(cat err)"
}

sgdisk_clean() {
    local said
    said=$(sgdisk -v "$1" 2>&1 | sed '/^$/d') || true
    [ "$(wc -l <<<"$said")" -eq 2 ] && [[ "$said" == "No problems found."* ]]
}

snapshot() { dd if="$1" of="$2" bs=1M status=none; }

# repair_row WHAT LOOP FOUND: -n writes nothing; the repair satisfies sgdisk and the kernel;
# --undo gives the device back as it was.
repair_row() {
    local what=$1 loop=$2 found=$3
    snapshot "$loop" before.img
    run 0 --disk 0="$loop" -n --repair-gpt 0
    snapshot "$loop" now.img
    cmp -s before.img now.img || check "$what: -n wrote the device"
    run 0 --disk 0="$loop" --repair-gpt 0
    [ "$(head -1 <<<"$out")" = "Disk 0: $found" ] || check "$what: found line: $out"
    sgdisk_clean "$loop" || check "$what: sgdisk -v after the repair: $(sgdisk -v "$loop" 2>&1)"
    expect_kernel_matches_table "$loop" "$what"
    run 0 --disk 0="$loop" --force --undo
    snapshot "$loop" now.img
    cmp -s before.img now.img || check "$what: --undo did not give the device back"
}

for size in 512 4096; do
    export VARDOCK_UNDO_DIR=$work/undo-$size
    truncate -s 64M "disk-$size.img"
    make_loop loop "disk-$size.img" "$size"
    sgdisk -n 1:1M:+16M -n 2:0:+8M "$loop" >/dev/null 2>&1 || fail "sgdisk cannot write a GPT on $loop"
    timeout 10 partx -u "$loop" 2>/dev/null || true
    expect_kernel_matches_table "$loop" "the GPT made on $loop"

    printf 'damage' | dd of="$loop" bs=1 seek=$((2 * size + 56)) conv=notrunc,fsync status=none
    timeout 10 partx -d --nr 2 "$loop" || fail "cannot drop partition 2 of $loop from the kernel"
    repair_row "primary entries damaged at $size" "$loop" "GPT of $size-byte sectors: primary damaged"

    run 0 --disk 0="$loop" --repair-gpt 0  # repaired again, for good
    truncate -s +16M "disk-$size.img"
    losetup -c "$loop" || fail "losetup -c $loop"
    repair_row "grown by 16 MiB at $size" "$loop" "GPT of $size-byte sectors: backup misplaced, protective size"
done

# A partition in use: the repair that would resize the protective entry is refused whole.
export VARDOCK_UNDO_DIR=$work/undo-in-use
truncate -s 64M in-use.img
make_loop loop in-use.img 512
sgdisk -n 1:1M:+16M "$loop" >/dev/null 2>&1 || fail "sgdisk cannot write a GPT on $loop"
timeout 10 partx -u "$loop" 2>/dev/null || true
partition=$(partition_node "$loop" 1)
mkfs.ext2 -q "$partition" || fail "mkfs.ext2"
mkdir mnt
mount "$partition" mnt || skip "cannot mount here"
loop_mounts+=("$work/mnt")
truncate -s +16M in-use.img
losetup -c "$loop" || fail "losetup -c $loop"
snapshot "$loop" before.img
run 3 --disk 0="$loop" --repair-gpt 0
snapshot "$loop" now.img
cmp -s before.img now.img || check "in use: the refused repair wrote the device"
grep -q "not written: it would change .*the protective MBR entry of the GPT that holds partition 1, which is mounted" err ||
    check "in use: no refusal line: $(cat err)"
run 0 --disk 0="$loop" --force --repair-gpt 0
sgdisk_clean "$loop" || check "in use: sgdisk -v after the forced repair: $(sgdisk -v "$loop" 2>&1)"
mountpoint -q mnt || check "in use: the partition is no longer mounted"

# A mounted partition whose GPT entry the repair would shrink or drop: the primary header lost,
# and the backup at the end (made by sgdisk on another image of the same size) holds partition 1
# smaller, or not at all. The kernel keeps partition 1 as it was; the repair is refused whole
# without --force, and with it the kernel's partition in use is left and named.
busy_row() {
    local what=$1 layout=$2
    export VARDOCK_UNDO_DIR=$work/undo-busy-$what
    truncate -s 64M "busy-$what.img" "backup-$what.img"
    sgdisk $layout "backup-$what.img" >/dev/null 2>&1 || fail "sgdisk cannot write the backup's table"
    make_loop loop "busy-$what.img" 512
    sgdisk -n 1:1M:+16M "$loop" >/dev/null 2>&1 || fail "sgdisk cannot write a GPT on $loop"
    timeout 10 partx -u "$loop" 2>/dev/null || true
    partition=$(partition_node "$loop" 1)
    mkfs.ext4 -q "$partition" || fail "mkfs.ext4"
    mkdir "mnt-$what"
    mount "$partition" "mnt-$what" || skip "cannot mount here"
    loop_mounts+=("$work/mnt-$what")
    dd if="backup-$what.img" of="$loop" bs=512 skip=$((64 * 2048 - 33)) seek=$((64 * 2048 - 33)) conv=fsync status=none
    dd if=/dev/zero of="$loop" bs=512 seek=1 count=1 conv=fsync status=none
    snapshot "$loop" before.img
    run 3 --disk 0="$loop" --repair-gpt 0
    snapshot "$loop" now.img
    cmp -s before.img now.img || check "$what: the refused repair wrote the device"
    grep -q "not written: it would change the GPT entry of partition 1, which is mounted on $work/mnt-$what" err ||
        check "$what: no refusal line: $(cat err)"
    run 3 --disk 0="$loop" -n --repair-gpt 0
    run 0 --disk 0="$loop" --force --repair-gpt 0
    sgdisk_clean "$loop" || check "$what: sgdisk -v after the forced repair: $(sgdisk -v "$loop" 2>&1)"
    mountpoint -q "mnt-$what" || check "$what: the partition is no longer mounted"
}
busy_row shrunk "-n 1:1M:+8M"
busy_row dropped "-o"

finish_checks
