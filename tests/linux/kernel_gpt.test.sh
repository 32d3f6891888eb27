#!/bin/bash
# After /RT0 puts the track 0 of a GPT disk onto a DOS disk, the kernel's partitions are the
# GPT's, for 512- and 4096-byte logical sectors; after /RT0 of a track whose GPT is damaged,
# the old DOS partitions are dropped and standard error says so. Loop devices as root;
# skipped (77) where they cannot be made.
set -u
vardock=${1:?usage: kernel_gpt.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup fdisk

# gpt_track SIZE NAME: NAME.128, the 63-sector track 0 of a 32 MiB GPT disk of SIZE-byte
# logical sectors with two partitions.
gpt_track() {
    local size=$1 name=$2
    rm -f "gpt$size.img"
    truncate -s 32M "gpt$size.img"
    if [ "$size" = 512 ]; then
        printf 'label: gpt\nstart=2048,size=8192\nstart=16384,size=4096\n' | sfdisk -q "gpt$size.img" >/dev/null 2>&1
    else
        printf 'g\nn\n1\n256\n1279\nn\n2\n2048\n2559\nw\n' | fdisk -b 4096 "gpt$size.img" >/dev/null 2>&1
    fi || fail "cannot make a GPT of $size-byte sectors"
    head -c $((63 * 512)) "gpt$size.img" > "$name.128"
}

# dos_disk LOOP: nothing but a DOS table with a logical partition, taken by the kernel
# (partx -a).
dos_disk() {
    local loop=$1 unit
    unit=$(( $(blockdev --getss "$loop") / 512 ))
    dd if=/dev/zero of="$loop" bs=1M count=32 conv=fsync 2>/dev/null
    printf 'label: dos\n%s,%s,83\n%s,,5\n%s,%s,83\n' $((2048 / unit)) $((4096 / unit)) $((16384 / unit)) \
        $((16384 / unit + 8)) $((2048 / unit)) | sfdisk -q --wipe always "$loop" >/dev/null 2>&1 ||
        fail "sfdisk cannot write a DOS table to $loop"
    timeout 10 partx -d "$loop" 2>/dev/null
    timeout 10 partx -a "$loop" 2>/dev/null
    # (partx leaves out the extended entry's stub on 4096-byte sectors; the kernel has one.)
    [ "$(kernel_partitions "$loop" | wc -l)" -ge 2 ] || skip "the kernel takes no partitions of $loop (partx -a)"
}

check_sector_size() {
    local size=$1 loop out rc dropped
    truncate -s 32M "disk$size.img"
    make_loop loop "disk$size.img" "$size"
    gpt_track "$size" "GPT$size"

    dos_disk "$loop"
    out=$(timeout 60 "$vardock" --disk 0="$loop" /rt0 /dsk:0 /fil:GPT$size </dev/null 2>&1)
    rc=$?
    [ "$rc" -eq 0 ] || fail "/RT0 on $loop ended with $rc: $out"
    expect_kernel_matches_table "$loop" "$size-byte sectors, GPT over DOS"
    [ "$(kernel_partitions "$loop" | cut -d' ' -f1 | tr '\n' ' ')" = "1 2 " ] ||
        fail "after /RT0 of a GPT the kernel shows $(kernel_partitions "$loop" | tr '\n' ';')"
    grep -q "no valid GPT" <<<"$out" && fail "a GPT that checks out got a notice: $out"

    # The same track with its primary header damaged, onto a disk without a backup GPT.
    dos_disk "$loop"
    cp "GPT$size.128" "BAD$size.128"
    printf '\377' | dd of="BAD$size.128" bs=1 seek=$((size + 40)) conv=notrunc 2>/dev/null
    dropped=$(kernel_partitions "$loop" | cut -d' ' -f1 | awk '{ n[NR] = $1 } END {
        for (i = 1; i <= NR; i++) printf "%s%s", (i == 1 ? "" : i == NR ? " and " : ", "), n[i] }')
    out=$(timeout 60 "$vardock" --disk 0="$loop" /rt0 /dsk:0 /fil:BAD$size </dev/null 2>&1)
    rc=$?
    [ "$rc" -eq 0 ] || fail "/RT0 of a damaged GPT on $loop ended with $rc: $out"
    [ -z "$(kernel_partitions "$loop")" ] ||
        fail "with no valid GPT the kernel still shows $(kernel_partitions "$loop" | tr '\n' ';')"
    grep -qF "vardock: $loop: the EEh entry has no valid GPT behind it; the kernel's partitions $dropped are dropped" \
        <<<"$out" || fail "no notice of the dropped partitions: $out"
}

check_sector_size 512
check_sector_size 4096
echo "ok"
