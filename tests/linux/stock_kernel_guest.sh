#!/bin/busybox sh
# The init of the stock-kernel test's guest (see stock_kernel.test.sh): loads the modules,
# runs every scenario on /dev/vda (512-byte logical sectors) and /dev/vdb (4096-byte), prints
# "STOCK-KERNEL: PASS|FAIL <disk> <scenario>" per scenario and "STOCK-KERNEL: DONE", and
# powers off. vardock is always given the disk explicitly.
/bin/busybox --install -s /bin
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
[ -e /sanitizer.env ] && export $(cat /sanitizer.env)
export VARDOCK_UNDO_DIR=/tmp/undo
mkdir -p /tmp/undo /mnt

say() { echo "STOCK-KERNEL: $*" > /dev/console; }
finish() { say DONE; sync; poweroff -f; }

for module in /modules/*.ko; do
    insmod "$module" || say "FAIL setup: insmod $module"
done
# The disks appear once virtio-blk has probed them: wait for both, with a bound.
tries=0
while [ ! -b /dev/vda ] || [ ! -b /dev/vdb ]; do
    tries=$((tries + 1))
    [ $tries -gt 300 ] && { say "FAIL setup: no /dev/vda and /dev/vdb"; finish; }
    sleep 0.1
done

# The kernel's partitions of disk $1 (vda): "number start size" in 512-byte units.
kernel_partitions() {
    for dir in /sys/block/$1/$1[0-9]*; do
        [ -e "$dir/partition" ] || continue
        echo "$(cat $dir/partition) $(cat $dir/start) $(cat $dir/size)"
    done | sort -n
}

# The partitions the table on disk $1 gives the kernel, as sfdisk -d reads it, in the same
# form (an extended entry as the kernel's stub: 2 units, or one logical sector when larger).
table_partitions() {
    unit=$(( $(cat /sys/block/$1/queue/logical_block_size) / 512 ))
    sfdisk -d /dev/$1 2>/dev/null | awk -v unit="$unit" -F'[:,=]' '
        /^\/dev\// {
            name = $1; gsub(/ /, "", name); sub(/^.*[^0-9]/, "", name)
            start = $3 * unit; size = $5 * unit; type = $7; gsub(/ /, "", type)
            if (type == "5" || type == "f" || type == "85") { stub = unit > 2 ? unit : 2; if (size > stub) size = stub }
            print name + 0, start, size
        }' | sort -n
}

# matches DISK: the kernel shows what the table gives.
matches() { [ "$(kernel_partitions $1)" = "$(table_partitions $1)" ]; }

# check DISK SCENARIO CONDITION...: PASS when the condition holds, else FAIL with both lists.
check() {
    disk=$1 scenario=$2
    shift 2
    if "$@"; then
        say "PASS $disk $scenario"
    else
        say "FAIL $disk $scenario: kernel [$(kernel_partitions $disk | tr '\n' ';')] table [$(table_partitions $disk | tr '\n' ';')] $detail"
    fi
}

# Runs vardock on disk $1 with the rest as arguments; its exit code in $rc, stderr in $errors.
run() {
    disk=$1
    shift
    errors=$(vardock --disk 0=/dev/$disk "$@" </dev/null 2>&1 >/tmp/out)
    rc=$?
    detail="(vardock $*: exit $rc: $errors)"
}

# A DOS table with logical partitions, written by sfdisk (which has the kernel re-read it).
dos_table() {
    if [ "$(cat /sys/block/$1/queue/logical_block_size)" = 512 ]; then
        table='2048,4096,83\n8192,4096,83\n16384,,5\n16448,2000,83\n20480,8192,83\n'
    else
        table='256,512,83\n1024,512,83\n2048,,5\n2056,250,83\n2560,1024,83\n'
    fi
    printf "label: dos\n$table" | sfdisk -q --wipe always /dev/$1 >/dev/null 2>&1
    blockdev --rereadpt /dev/$1 2>/dev/null
    [ "$(kernel_partitions $1 | wc -l)" -eq 5 ] || say "FAIL $1 setup: the kernel did not read the DOS table"
}

not() { ! "$@"; }

scenario_table_change() {
    dos_table $1
    run $1 /bck /dsk:0 /sec:10
    run $1 /ptm:z2 /dsk:0
    check $1 "table change (/PTM:Z2)" eval '[ $rc -eq 0 ] && matches $disk && ! kernel_partitions $disk | grep -q "^2 "'
    run $1 /rst /dsk:0 /sec:10
    check $1 "restore with logical partitions (/RST)" eval '[ $rc -eq 0 ] && matches $disk && [ "$(kernel_partitions $disk | cut -d" " -f1 | tr "\n" " ")" = "1 2 3 5 6 " ]'
    dd if=/dev/$1 of=/tmp/mbr bs=512 count=1 2>/dev/null
    run $1 /wt0 /dsk:0
    check $1 "wipe (/WT0)" eval '[ $rc -eq 0 ] && matches $disk && [ -z "$(kernel_partitions $disk)" ]'
    # The control: the same sector written by dd is not read by the kernel on its own.
    dd if=/tmp/mbr of=/dev/$1 bs=512 count=1 conv=fsync 2>/dev/null
    detail="(after dd of the first sector)"
    check $1 "control: dd of the table leaves the kernel behind" not matches $1
}

scenario_held_lock() {
    dos_table $1
    # Another process holds the disk's lock for a moment; vardock waits for it, then writes.
    flock -x /dev/$1 sh -c 'touch /tmp/held; sleep 1' &
    holder=$!
    tries=0
    while [ ! -e /tmp/held ] && [ $tries -lt 100 ]; do tries=$((tries + 1)); sleep 0.05; done
    run $1 /ptm:z1 /dsk:0
    wait $holder
    rm -f /tmp/held
    check $1 "held lock (/PTM:Z1 after the lock is released)" eval '[ $rc -eq 0 ] && matches $disk && ! kernel_partitions $disk | grep -q "^1 "'
}

scenario_mounted() {
    dos_table $1
    why=$( (mke2fs -b 4096 /dev/${1}1 && mount -t ext2 /dev/${1}1 /mnt) 2>&1 >/dev/null) ||
        { say "FAIL $1 mounted: cannot mount ${1}1: $why: $(dmesg | tail -3 | tr '\n' ' ')"; return; }
    before=$(kernel_partitions $1 | grep '^1 ')
    run $1 /ptm:z2 /dsk:0
    check $1 "mounted partition 1, partition 2 removed" eval '[ $rc -eq 0 ] && matches $disk'
    # The mounted partition's own entry: refused without --force, or written with a warning;
    # either way the kernel keeps the partition as it is while it is mounted.
    run $1 /ptm:z1 /dsk:0
    check $1 "mounted partition 1 kept (/PTM:Z1 without --force)" eval \
        '[ "$(kernel_partitions $disk | grep "^1 ")" = "$before" ] && [ -n "$errors" ] && ls /mnt >/dev/null'
    if [ -e /force-option ]; then
        run $1 --force /ptm:z1 /dsk:0
        check $1 "mounted partition 1 (/PTM:Z1 with --force)" eval \
            '[ $rc -eq 0 ] && ! table_partitions $disk | grep -q "^1 " && [ "$(kernel_partitions $disk | grep "^1 ")" = "$before" ] && echo "$errors" | grep -q "in use"'
    else
        say "NOTE $1: vardock has no --force option yet: the --force half is not run"
    fi
    umount /mnt
}

scenario_gpt_over_dos() {
    unit=$(( $(cat /sys/block/$1/queue/logical_block_size) / 512 ))
    size=$((unit * 512))
    cylinders=$(( $(cat /sys/block/$1/size) / (16 * 63) ))
    dos_table $1
    cd /work
    run $1 --geometry 0=$cylinders/16/63 /rt0 /dsk:0 /fil:GPT$size
    cd /
    check $1 "GPT over a DOS table (/RT0)" eval '[ $rc -eq 0 ] && matches $disk && [ "$(kernel_partitions $disk | cut -d" " -f1 | tr "\n" " ")" = "1 2 " ]'
    # The control: the same track written by dd leaves the kernel with the DOS partitions.
    dos_table $1
    dd if=/work/GPT$size.128 of=/dev/$1 bs=512 conv=fsync 2>/dev/null
    detail="(after dd of the GPT track)"
    check $1 "control: dd of a GPT leaves the kernel behind" not matches $1
}

# damaged_gpt DISK: the primary GPT of $made.head on DISK (whose backup is already there) with
# its entries ($size-byte sectors) damaged, re-read by the kernel, which then shows no partitions.
damaged_gpt() {
    dd if=$made.head of=/dev/$1 bs=64k conv=fsync 2>/dev/null
    printf 'damage' | dd of=/dev/$1 bs=1 seek=$((2 * size + 56)) conv=notrunc,fsync 2>/dev/null
    blockdev --rereadpt /dev/$1 2>/dev/null
    run $1 --list
    [ -z "$(kernel_partitions $1)" ] && grep -q "^disk 0 .*gpt primary-damaged" /tmp/out ||
        say "FAIL $1 setup: the damaged GPT: kernel [$(kernel_partitions $1 | tr '\n' ';')] $(head -1 /tmp/out)"
}

# A GPT whose primary entries are damaged: the kernel, which looks for the backup only through
# the primary (or with "gpt" on its command line), shows no partitions. vardock rebuilds the
# primary from the backup and tells the kernel, which then shows the partitions sgdisk made
# (without a re-read here: the sync is vardock's), and the disk's first 64 KiB are again
# those sgdisk wrote. No --force: the repair of a GPT none of whose partitions is in use
# needs none.
# sgdisk_backup_on DISK: $size and $made of the disk's sector size, and the backup GPT that
# sgdisk made at the disk's last 64 KiB; false when sgdisk made none of that size.
sgdisk_backup_on() {
    size=$(cat /sys/block/$1/queue/logical_block_size)
    made=/work/GPTREPAIR$size
    [ -e $made.head ] || return 1
    dd if=$made.tail of=/dev/$1 bs=64k seek=$(( $(cat /sys/block/$1/size) / 128 - 1 )) conv=fsync 2>/dev/null
}

scenario_gpt_repair() {
    sgdisk_backup_on $1 || { say "NOTE $1: no GPT of $size-byte sectors from sgdisk: the GPT repair is not run"; return; }
    damaged_gpt $1
    run $1 --repair-gpt 0
    repaired=$rc
    detail="sgdisk [$(tr '\n' ';' < $made.list)] $detail"
    check $1 "damaged primary GPT repaired (--repair-gpt 0)" eval \
        '[ $repaired -eq 0 ] && [ "$(kernel_partitions $disk)" = "$(cat $made.list)" ] &&
         vardock --disk 0=/dev/$disk --list 2>/dev/null | grep -q "^disk 0 .*gpt ok" &&
         dd if=/dev/$disk bs=64k count=1 2>/dev/null | cmp -s - $made.head'
    # The control: the intact primary written by dd is not read by the kernel on its own.
    damaged_gpt $1
    dd if=$made.head of=/dev/$1 bs=64k conv=fsync 2>/dev/null
    detail="(after dd of the intact primary GPT)"
    check $1 "control: dd of the intact primary GPT leaves the kernel behind" eval \
        '[ "$(kernel_partitions $disk)" != "$(cat $made.list)" ]'
}

# The commonest loss of a GPT: its first MiB zeroed (a wrong dd, an installer), the protective
# MBR and the primary with it; the backup at the end is left, and the kernel, which reads no
# GPT without a protective MBR, shows no partitions. vardock rebuilds the primary and a
# protective MBR from the backup, and the kernel then shows the partitions sgdisk made; the
# sectors after the MBR are again those sgdisk wrote (the MBR's own CHS fields count in the
# disk's geometry, which sgdisk does not use).
scenario_gpt_wiped_first_mib() {
    sgdisk_backup_on $1 || return
    dd if=/dev/zero of=/dev/$1 bs=1M count=1 conv=fsync 2>/dev/null
    blockdev --rereadpt /dev/$1 2>/dev/null
    run $1 --list
    [ -z "$(kernel_partitions $1)" ] && grep -q "^disk 0 .*table none, gpt backup-only" /tmp/out ||
        say "FAIL $1 setup: the wiped GPT: kernel [$(kernel_partitions $1 | tr '\n' ';')] $(head -1 /tmp/out)"
    run $1 --repair-gpt 0
    repaired=$rc
    detail="sgdisk [$(tr '\n' ';' < $made.list)] $detail"
    check $1 "GPT whose first MiB was wiped rebuilt from its backup (--repair-gpt 0)" eval \
        '[ $repaired -eq 0 ] && [ "$(kernel_partitions $disk)" = "$(cat $made.list)" ] &&
         vardock --disk 0=/dev/$disk --list 2>/dev/null | grep -q "^disk 0 .*table gpt, gpt ok" &&
         dd if=/dev/$disk bs=64k count=1 2>/dev/null | tail -c +513 | cmp -s - $made.tail.head'
}

for disk in vda vdb; do
    say "disk $disk: $(cat /sys/block/$disk/queue/logical_block_size)-byte logical sectors"
    scenario_table_change $disk
    scenario_held_lock $disk
    scenario_mounted $disk
    scenario_gpt_over_dos $disk
    scenario_gpt_repair $disk
    scenario_gpt_wiped_first_mib $disk
done
finish
