#!/bin/bash
# On Debian's own kernel, which reads DOS and GPT tables itself, the partitions the kernel
# shows after a vardock write are those of the table on the disk. The kernel of the machine
# that builds vardock may have no partition parsers, so this boots linux-image-amd64 in QEMU
# (TCG, no KVM) from an initramfs made here: busybox-static, vardock, sfdisk, partx and flock
# with their libraries, the virtio-blk, crc32c and ext4 modules, and GPTs that sgdisk made here
# (there is no sgdisk in the guest) with the partitions it lists. The guest
# (stock_kernel_guest.sh) runs the scenarios on a disk of 512-byte and one of 4096-byte
# logical sectors and prints one PASS or FAIL line per scenario on the serial console.
set -u
vardock=${1:?usage: stock_kernel.test.sh /path/to/vardock}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_lib.sh"

require_tools qemu-system-x86_64 sfdisk fdisk sgdisk partx flock cpio gzip ldd
busybox=$(command -v busybox) || missing "no busybox"
ldd "$busybox" >/dev/null 2>&1 && missing "$busybox is not static (busybox-static)"

# The newest Debian kernel whose modules are installed.
kernel=
for image in /boot/vmlinuz-*; do
    version=${image#/boot/vmlinuz-}
    [ -r "$image" ] && [ -e "/lib/modules/$version/modules.dep" ] && kernel=$image
done
[ -n "$kernel" ] || missing "no kernel with modules in /boot (linux-image-amd64)"
version=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$version

enter_work_dir vardock-stock-kernel
root=$work/root
mkdir -p "$root"/{bin,sbin,dev,proc,sys,tmp,modules,work}

# copy_with_libraries FILE: FILE and every shared library it loads, at their own paths.
copy_with_libraries() {
    local file=$1 library
    mkdir -p "$root$(dirname "$file")"
    cp -L "$file" "$root$file" || fail "cannot copy $file"
    for library in $(ldd "$file" 2>/dev/null | grep -o '/[^ ]*'); do
        [ -e "$root$library" ] && continue
        mkdir -p "$root$(dirname "$library")"
        cp -L "$library" "$root$library" || fail "cannot copy $library"
    done
}

cp "$busybox" "$root/bin/busybox"
for tool in sfdisk partx flock; do copy_with_libraries "$(command -v "$tool")"; done
copy_with_libraries "$(readlink -f "$vardock")"
ln -s "$(readlink -f "$vardock")" "$root/bin/vardock"
# A sanitizer build runs in the guest too; its leak check cannot stop the world there.
ldd "$vardock" 2>/dev/null | grep -q 'libasan' && echo "ASAN_OPTIONS=detect_leaks=0" > "$root/sanitizer.env"

# The modules and everything they need, in the order to load them (dependencies first).
load_order=()
add_module() {
    local path=$1 dependency
    for dependency in $(grep "^$path:" "$modules/modules.dep" | cut -d: -f2 | tr ' ' '\n' | tac); do
        add_module "$dependency"
    done
    [[ " ${load_order[*]} " == *" $path "* ]] || load_order+=("$path")
}
# (ext4 mounts the ext2 file system of the mounted-partition scenario; it asks the crypto API
# for crc32c, which has no module loader to call in the guest.)
for name in virtio_pci virtio_blk crc32c_generic ext4; do
    path=$(grep -o "^[^:]*/$name\.ko[^:]*" "$modules/modules.dep" | head -1)
    if [ -z "$path" ]; then
        grep -q "/$name\.ko" "$modules/modules.builtin" 2>/dev/null || missing "no module $name in $modules"
        continue
    fi
    add_module "$path"
done
n=0
for path in "${load_order[@]}"; do
    n=$((n + 1))
    target=$root/modules/$(printf '%02d' $n)-$(basename "${path%%.ko*}").ko
    case $path in
    *.ko.xz) xz -dc "$modules/$path" > "$target" ;;
    *.ko.zst) zstd -qdc "$modules/$path" > "$target" ;;
    *.ko.gz) gzip -dc "$modules/$path" > "$target" ;;
    *) cp "$modules/$path" "$target" ;;
    esac || fail "cannot unpack $path"
done

# Track 0 images of GPT disks as big as the guest's disks (63 sectors of 512 bytes, as /ST0
# saves them), one per logical sector size.
disk_mib=32
truncate -s ${disk_mib}M gpt512.img gpt4096.img
printf 'label: gpt\nstart=2048,size=8192\nstart=16384,size=4096\n' | sfdisk -q gpt512.img >/dev/null 2>&1 ||
    fail "sfdisk cannot make a GPT"
# (sfdisk cannot be told the sector size of an image; fdisk, on the same library, can.)
printf 'g\nn\n1\n256\n1279\nn\n2\n2048\n2559\nw\n' | fdisk -b 4096 gpt4096.img >/dev/null 2>&1 ||
    fail "fdisk cannot make a GPT of 4096-byte sectors"
for size in 512 4096; do
    head -c $((63 * 512)) "gpt$size.img" > "$root/work/GPT$size.128"
done

# Intact GPTs of three partitions for the guest to damage and have vardock repair, made by
# sgdisk, one per logical sector size: the disk's first and last 64 KiB (the primary and the
# backup GPT) and the partitions sgdisk -p lists, as the kernel shows them ("number start size"
# in 512-byte units). sgdisk takes an image's sectors for 512 bytes: the GPT of 4096-byte
# sectors is made on a loop device of 4096-byte sectors, which needs root.
gpt_repair_sizes=()
# sgdisk_gpt SIZE TARGET: the GPT on TARGET, and sgdisk's list of it in gpt-repair-SIZE.list.
sgdisk_gpt() {
    sgdisk -n 1:1M:+4M -n 2:0:+6M -n 3:0:+2M "$2" >/dev/null 2>&1 && sgdisk -p "$2" > "gpt-repair-$1.list" 2>/dev/null
}
for size in 512 4096; do
    image=gpt-repair-$size.img
    truncate -s ${disk_mib}M "$image"
    if [ $size = 512 ]; then
        sgdisk_gpt $size "$image" || fail "sgdisk cannot make a GPT on $image"
    elif loop=$(losetup -f --show --sector-size $size "$image" 2>/dev/null); then
        [ "$(blockdev --getss "$loop")" = $size ] && sgdisk_gpt $size "$loop"
        made=$?
        losetup -d "$loop"
        [ $made -eq 0 ] || fail "sgdisk cannot make a GPT of $size-byte sectors on $loop"
    else
        [ "${CI:-}" = true ] && fail "no loop device of $size-byte sectors for sgdisk (on CI)"
        echo "note: no loop device of $size-byte sectors for sgdisk: the guest repairs no GPT of $size-byte sectors"
        continue
    fi
    awk -v unit=$((size / 512)) '/^ *[0-9]+ +[0-9]+ +[0-9]+ / { print $1, $2 * unit, ($3 - $2 + 1) * unit }' \
        "gpt-repair-$size.list" > "$root/work/GPTREPAIR$size.list"
    [ "$(wc -l < "$root/work/GPTREPAIR$size.list")" -eq 3 ] || fail "sgdisk -p does not list 3 partitions: $(cat "gpt-repair-$size.list")"
    head -c 65536 "$image" > "$root/work/GPTREPAIR$size.head"
    head -c 65536 "$image" | tail -c +513 > "$root/work/GPTREPAIR$size.tail.head"
    tail -c 65536 "$image" > "$root/work/GPTREPAIR$size.tail"
    gpt_repair_sizes+=($size)
done

cp "$here/stock_kernel_guest.sh" "$root/init"
chmod +x "$root/init"
truncate -s ${disk_mib}M disk512.img disk4096.img
"$vardock" --disk 0="$work/disk512.img" --help 2>&1 | grep -q -- '--force' && touch "$root/force-option"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > initramfs.gz || fail "cannot pack the initramfs"

console=$work/console.log
# The guest powers off when it is done; the timeout bounds a guest that hangs.
timeout 420 qemu-system-x86_64 -accel tcg -m 512 -smp 1 -nographic -no-reboot -monitor none \
    -serial "file:$console" -kernel "$kernel" -initrd initramfs.gz \
    -nic none -append "console=ttyS0 panic=-1 quiet loglevel=3 disk_mib=$disk_mib" \
    -drive "file=disk512.img,format=raw,if=none,id=d512" -device virtio-blk-pci,drive=d512 \
    -drive "file=disk4096.img,format=raw,if=none,id=d4096" \
    -device virtio-blk-pci,drive=d4096,logical_block_size=4096,physical_block_size=4096 \
    </dev/null >qemu.log 2>&1
status=$?
grep -ao 'STOCK-KERNEL:.*' "$console" | tr -d '\r'
[ "$status" -eq 124 ] && fail "the guest did not finish within 420 seconds"
grep -aq 'STOCK-KERNEL: DONE' "$console" || {
    tail -40 "$console" qemu.log
    fail "the guest ended without finishing its scenarios (qemu exit $status)"
}
grep -aq 'STOCK-KERNEL: FAIL' "$console" && fail "a scenario failed on the stock kernel"
[ "$(grep -ac "STOCK-KERNEL: PASS" "$console")" -ge $((18 + 3 * ${#gpt_repair_sizes[@]})) ] || fail "fewer scenarios passed than were run"
echo "ok"
