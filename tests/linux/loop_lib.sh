# Loop devices for the script tests that need real block devices, sourced after
# tests/support/script_lib.sh. Needs root; skips (77) where loop devices cannot be made.
# Everything made here goes away on exit, also after a failure: mounts, the partitions told
# to the kernel (they outlive a detached loop device), the loop devices and $work.

loop_devices=()
loop_mounts=()
loop_holders=()

# (Each step may fail, a device without partitions say, and the next still runs, also in a
# script under set -e: the exit status stays the script's own.)
loop_cleanup() {
    local pid mount loop
    for pid in "${loop_holders[@]}"; do kill -- "-$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    for mount in "${loop_mounts[@]}"; do timeout 20 umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true; done
    for loop in "${loop_devices[@]}"; do
        [ -n "$loop" ] || continue
        timeout 10 partx -d "$loop" 2>/dev/null || true
        timeout 10 losetup -d "$loop" 2>/dev/null || true
    done
    if [ -n "${work:-}" ]; then rm -rf "$work"; fi
}

# Root, the tools, a work directory ($work, entered) and the cleanup trap.
loop_setup() {
    [ "$(id -u)" -eq 0 ] || skip "needs root for loop devices"
    require_tools losetup sfdisk partx blockdev flock dd "$@"
    work=$(mktemp -d "${TMPDIR:-/tmp}/vardock-loop.XXXXXX")
    trap loop_cleanup EXIT
    cd "$work" || fail "no work directory"
}

# forget_loop DEVICE: a loop device the script detached itself, which the cleanup must not
# detach again (its number may be another test's by then).
forget_loop() {
    local kept=() loop
    for loop in "${loop_devices[@]}"; do [ "$loop" = "$1" ] || kept+=("$loop"); done
    loop_devices=("${kept[@]}")
}

# make_loop VAR IMAGE [SECTOR_SIZE [losetup options...]]: binds IMAGE to a free loop device
# with that logical sector size (512 by default) and puts its path into VAR.
make_loop() {
    local var=$1 image=$2 size=${3:-512} device
    shift 3 2>/dev/null || shift $#
    device=$(timeout 20 losetup -f --show --sector-size "$size" "$@" "$image" 2>/dev/null) ||
        skip "losetup cannot bind a loop device with $size-byte sectors here"
    loop_devices+=("$device")
    [ -b "$device" ] || skip "no block device at $device"
    [ "$(blockdev --getss "$device")" = "$size" ] || skip "$device does not have $size-byte sectors"
    printf -v "$var" '%s' "$device"
}

# Starts COMMAND... in the background, in a process group of its own that loop_cleanup
# stops (children and all, so nothing keeps a device open); its pid in $holder.
start_holder() {
    setsid "$@" &
    holder=$!
    loop_holders+=("$holder")
}

# The kernel's partitions of a loop device: "number start size" in 512-byte units, by number.
kernel_partitions() {
    local name=${1#/dev/} dir
    for dir in /sys/block/"$name"/"$name"p*; do
        [ -e "$dir/partition" ] || continue
        echo "$(cat "$dir/partition") $(cat "$dir/start") $(cat "$dir/size")"
    done | sort -n
}

# The partitions that the table on the device gives the kernel, as sfdisk reads them, in the
# form of kernel_partitions: places in 512-byte units, an extended entry as the kernel's stub
# (2 units, or one logical sector when that is larger).
table_partitions() {
    local device=$1 unit
    unit=$(( $(blockdev --getss "$device") / 512 ))
    sfdisk -d "$device" 2>/dev/null | awk -v unit="$unit" -F'[:,=]' '
        /^\/dev\// {
            split($1, name, "p"); number = name[length(name)] + 0
            start = $3 * unit; size = $5 * unit; type = $7; gsub(/ /, "", type)
            if (type == "5" || type == "f" || type == "85") { stub = unit > 2 ? unit : 2; if (size > stub) size = stub }
            print number, start, size
        }' | sort -n
}

# expect_kernel_matches_table DEVICE WHAT: the kernel's partitions are those of the table.
expect_kernel_matches_table() {
    local kernel table
    kernel=$(kernel_partitions "$1")
    table=$(table_partitions "$1")
    [ "$kernel" = "$table" ] || fail "$2: the kernel shows
$kernel
but the table on $1 gives
$table"
}

# partition_node LOOP K: a device node for partition K in $work (there is no udev to make one).
partition_node() {
    local name=${1#/dev/} dev node
    dev=$(cat "/sys/block/$name/${name}p$2/dev") || fail "the kernel has no partition $2 on $1"
    node=$work/${name}p$2
    [ -b "$node" ] || mknod "$node" b "${dev%%:*}" "${dev##*:}" || fail "cannot make $node"
    echo "$node"
}
