#!/usr/bin/env bash
# No file that a command writes is one of the run's disks: a backup file, a track 0 image or
# the dump file that is the bound image (its own name, a symbolic link or a hard link to it, or
# the image behind a bound loop device) is refused, with and without -n, with one line on
# standard error naming the disk, and the image is left byte for byte.
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../support/script_lib.sh"
require_tools sfdisk cmp truncate
enter_work_dir vardock-output-onto-disk
export VARDOCK_UNDO_DIR=$work/undo

loop=""
trap '[ -n "$loop" ] && timeout 10 losetup -d "$loop"; rm -rf "$work"' EXIT

# Each command and the name of the file it writes.
commands=(
    "/BCK /DSK:0 /FIL|MBR_BACK.128"
    "/NEW /DSK:0 /FIL:BLANK|BLANK.128"
    "/ST0 /DSK:0 /FIL:TRACK0|TRACK0.128"
    "/DMP /DSK:0|vardock.dmp"
    "/DT0 /DSK:0|vardock.dmp"
)

# onto HOW COMMAND FILE: the file is made to be the disk, HOW: "itself" (the image is bound by
# that name), "symlink", "hardlink" or "loop" (a loop device of the image is bound).
onto() {
    local how=$1 tail=$2 file=$3 disk
    rm -rf case && mkdir case && cd case
    truncate -s 8M image.img
    printf 'label: dos\n2048,,83\n' | sfdisk -q image.img
    case $how in
    itself) mv image.img "$file"; disk=$file ;;
    symlink) ln -s image.img "$file"; disk=image.img ;;
    hardlink) ln image.img "$file"; disk=image.img ;;
    loop) loop=$(timeout 20 losetup -f --show image.img) || { cd ..; return 0; }
          ln -s image.img "$file"; disk=$loop ;;
    esac
    cp "$(readlink -f "$file")" ../before.img
    local flags
    for flags in "-n" ""; do
        local code=0
        "$vardock" --disk 0="$disk" $flags $tail </dev/null >out 2>err || code=$?
        [ "$code" -ne 0 ] || check "$how, $flags $tail: ended with 0"
        grep -q "it is disk 0, which --disk binds; no file is written over a disk" err ||
            check "$how, $flags $tail: no cause line: $(cat err)"
        cmp -s "$(readlink -f "$file")" ../before.img || check "$how, $flags $tail: the disk was written"
        [ -e "$file" ] || check "$how, $flags $tail: the disk's name is gone"
    done
    if [ -n "$loop" ]; then timeout 10 losetup -d "$loop"; loop=""; fi
    cd ..
}

hows=(itself symlink hardlink)
[ "$(id -u)" -eq 0 ] && command -v losetup >/dev/null && hows+=(loop)
for how in "${hows[@]}"; do
    for row in "${commands[@]}"; do
        onto "$how" "${row%%|*}" "${row##*|}"
    done
done

# A file that is not a disk of the run is written as ever.
truncate -s 8M disk.img
printf 'label: dos\n2048,,83\n' | sfdisk -q disk.img
"$vardock" --disk 0=disk.img /BCK /DSK:0 /FIL </dev/null >/dev/null 2>err || check "a backup beside the disk: $(cat err)"
[ -s MBR_BACK.128 ] || check "a backup beside the disk was not written"

finish_checks
