# GPT images made and judged by sgdisk, at 512-byte sectors on the file itself and at 4096 on a
# loop device of 4096-byte sectors bound to it (root). Sourced after script_lib.sh and
# enter_work_dir.

loops=()
detach_loops() {
    local loop
    for loop in "${loops[@]}"; do timeout 10 losetup -d "$loop" 2>/dev/null || true; done
    rm -rf "$work"
}
trap detach_loops EXIT

# on_layout LAYOUT IMAGE COMMAND...: runs COMMAND with the image as a disk of LAYOUT-byte
# sectors in place of the word DEV: the file itself at 512, a loop device at 4096.
on_layout() {
    local layout=$1 image=$2 loop code=0
    shift 2
    if [ "$layout" -eq 512 ]; then
        "${@/DEV/$image}"
        return
    fi
    loop=$(timeout 20 losetup -f --show --sector-size 4096 "$image") || fail "no loop device for $image"
    loops+=("$loop")
    "${@/DEV/$loop}" || code=$?
    timeout 10 losetup -d "$loop"
    # Detached: the exit must not detach its number again, which another test may hold by then.
    local kept=() other
    for other in "${loops[@]}"; do [ "$other" = "$loop" ] || kept+=("$other"); done
    loops=("${kept[@]}")
    return "$code"
}

can_bind_4096() {
    [ "$(id -u)" -eq 0 ] || return 1
    command -v losetup >/dev/null || return 1
    truncate -s 1M probe.img
    local loop
    loop=$(timeout 20 losetup -f --show --sector-size 4096 probe.img 2>/dev/null) || return 1
    timeout 10 losetup -d "$loop"
    rm -f probe.img
}

# sgdisk_clean LAYOUT IMAGE: sgdisk -v finds no problem, and says nothing else.
sgdisk_clean() {
    local said
    said=$(on_layout "$1" "$2" sgdisk -v DEV 2>&1 | sed '/^$/d') || true
    [ "$(wc -l <<<"$said")" -eq 2 ] && [[ "$said" == "No problems found."* ]]
}

# make_gpt LAYOUT IMAGE: 64 MiB, two partitions.
make_gpt() {
    truncate -s 64M "$2"
    on_layout "$1" "$2" sgdisk -n 1:1M:+16M -n 2:0:+8M DEV >/dev/null 2>&1 || fail "sgdisk cannot write a GPT on $2"
}

zero_at() { dd if=/dev/zero of="$1" bs=1 seek="$2" count="$3" conv=notrunc status=none; }
bytes_of() { stat -c %s "$1"; }

