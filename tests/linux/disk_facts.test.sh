#!/bin/bash
# The disk binding reads a disk's size, logical sector size and geometry once, when it opens
# the disk: /LST /DSK:0 reads ten sectors and asks nothing of the disk between them, neither
# fstat (an image) nor ioctl (a loop device, as root). A run that only reads an image does not
# look for the loop devices behind it: that waits until the image is about to be written.
set -u
vardock=${1:?usage: disk_facts.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
require_strace
enter_work_dir vardock-disk-facts

# check_reads PATH: the calls on the descriptor of PATH after its first sector read.
check_reads() {
    local path=$1 fd calls reads
    strace -o trace -e trace=openat,close,fstat,newfstatat,statx,ioctl,pread64 \
        "$vardock" --disk 0="$path" /LST /DSK:0 </dev/null >out 2>&1 || fail "/LST on $path: $(cat out)"
    fd=$(awk -v path="\"$path\"" '$1 ~ /^openat/ && $2 == path "," { fd = $NF } END { print fd }' trace)
    [ -n "$fd" ] || fail "$path was not opened: $(head -20 trace)"
    reads=$(grep -c "^pread64($fd," trace)
    [ "$reads" -ge 10 ] || fail "/LST read $reads sectors of $path"
    # From the disk's own open on: the loader's reads of libraries on the same number come before.
    calls=$(awk -v fd="$fd" -v path="\"$path\"" '
        $1 ~ /^openat/ && $2 == path "," { opened = 1; next }
        !opened || closed { next }
        $0 ~ "^close\\(" fd "\\)" && reading { closed = 1; next }
        $0 ~ "^pread64\\(" fd "," { reading = 1; next }
        reading && $0 ~ "^(fstat|newfstatat|statx|ioctl)\\(" fd "," { print }' trace)
    [ -z "$calls" ] || fail "between the $reads sector reads of $path: $(sort <<<"$calls" | uniq -c | cut -c1-120)"
}

truncate -s 8M disk.img
printf '\x55\xAA' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none
check_reads disk.img
grep -q '"/sys/' trace && fail "a reading run on an image looked in /sys: $(grep '"/sys/' trace | head -3)"

if [ "$(id -u)" -eq 0 ] && command -v losetup >/dev/null 2>&1; then
    loop=$(timeout 20 losetup -f --show disk.img 2>/dev/null) || skip "no loop device can be made here (the image passed)"
    trap 'timeout 10 losetup -d "$loop"; rm -rf "$work"' EXIT
    check_reads "$loop"
fi
echo "ok"
