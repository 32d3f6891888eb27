#!/bin/bash
# Every loop device of an image guards it through its own window of the file: a file system
# mounted through a loop device at an offset is protected whichever node of the image is bound,
# and protects only the sectors it covers. The image's name is read whole, whatever bytes it
# holds. Loop devices as root; skipped (77) where they cannot be made or ext4 cannot be mounted.
set -u
vardock=${1:?usage: loop_windows.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup mkfs.ext4 e2fsck mount umount
export VARDOCK_UNDO_DIR=$work/undo

# journals: how many journals the runs so far have kept.
journals() { find "$VARDOCK_UNDO_DIR" -name '*.undo' 2>/dev/null | wc -l; }

# run EXPECTED_CODE DISK COMMAND...: vardock on disk 0 = DISK; standard error in err.
run() {
    local expected=$1 disk=$2 code=0
    shift 2
    # shellcheck disable=SC2068
    out=$(timeout 60 "$vardock" --disk 0="$disk" $@ </dev/null 2>err) || code=$?
    [ "$code" -eq "$expected" ] || check "$* on $disk ended with $code, not $expected: $out $(cat err)"
}

mount_at() {
    mkdir -p "$2"
    mount "$1" "$2" 2>/dev/null || skip "ext4 cannot be mounted here"
    loop_mounts+=("$2")
}

# ext4 16 KiB into the image, mounted through a loop device at that offset; a second, plain
# loop device of the image. Track 0 of the plain device holds the file system's first sectors.
truncate -s 16M offset.img
make_loop fs offset.img 512 -o 16384
mkfs.ext4 -q -F -b 1024 "$fs" >/dev/null 2>&1 || skip "mkfs.ext4 fails on $fs"
mount_at "$fs" "$work/mnt-offset"
make_loop plain offset.img 512
run 3 "$plain" /CT0 /DSK:0
grep -q "not written: it would change sectors .* which is mounted on $work/mnt-offset" err ||
    check "/CT0 on $plain: no refusal naming the mount: $(cat err)"
run 3 offset.img /CT0 /DSK:0
# The image's own guard lets the writes through, a loop device's refuses them: no journal of a
# write that never happened.
[ "$(journals)" -eq 0 ] || check "a refused write left a journal: $(ls "$VARDOCK_UNDO_DIR")"
umount "$work/mnt-offset" && loop_mounts=()
e2fsck -fn "$fs" >/dev/null 2>&1 || check "e2fsck finds the file system at the offset damaged"

# Partition 1 of an image at 1 MiB, mounted through a loop device at that offset: the spare
# sectors of track 0 are not the file system's, so a backup there is no write inside it.
truncate -s 16M part.img
printf 'label: dos\n2048,,83\n' | sfdisk -q part.img
make_loop part part.img 512 -o 1048576
mkfs.ext4 -q -F "$part" >/dev/null 2>&1 || skip "mkfs.ext4 fails on $part"
mount_at "$part" "$work/mnt-part"
run 0 part.img /BCK /DSK:0 /SEC:5
[ -s err ] && check "/BCK /SEC:5 beside a partition mounted at an offset: $(cat err)"
umount "$work/mnt-part" && loop_mounts=()

# An image whose name holds a newline: its loop device is found, so the table entry of its
# mounted partition is protected, and the image may not be bound beside its loop device.
name=$'new\nline.img'
truncate -s 16M "$name"
printf 'label: dos\n2048,,83\n' | sfdisk -q "$name"
make_loop named "$name" 512
timeout 10 partx -a "$named" 2>/dev/null
[ -e "/sys/block/${named#/dev/}/${named#/dev/}p1" ] || skip "the kernel takes no partitions of $named (partx -a)"
node=$(partition_node "$named" 1)
mkfs.ext4 -q -F "$node" >/dev/null 2>&1 || skip "mkfs.ext4 fails on $node"
mount_at "$node" "$work/mnt-named"
run 3 "$name" /WPE /DSK:0
grep -q "not written: it would change the table entry of partition 1" err || check "/WPE on the image: $(cat err)"
code=0
timeout 60 "$vardock" --disk 0="$name" --disk 1="$named" /LST /DSK:0 >/dev/null 2>err </dev/null || code=$?
[ "$code" -eq 1 ] || check "the image and its loop device bound together: exit $code, not 1"
umount "$work/mnt-named" && loop_mounts=()

finish_checks
