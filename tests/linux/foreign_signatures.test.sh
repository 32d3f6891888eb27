#!/usr/bin/env bash
# What libblkid finds on a disk guards it, proved with sfdisk's Sun and SGI labels and with
# superfloppies (a file system at sector 0 of the disk, no table) made by mkfs.hfsplus, hformat
# (HFS), mkfs.f2fs, mkfs.exfat, mkfs.vfat and mkfs.minix, each named as blkid -p names it:
# - a write over the label of a table Vardock does not edit is refused (exit 3, the image as it
#   was, one line on standard error naming the table); with --force it is warned about;
# - a write into a file system, or into a partition of such a table, is warned about by name;
# - the automatic /BCK /SEC never picks a sector inside them, and the file system or the label
#   is still what blkid (and the file system's fsck) find afterwards.
# A case whose mkfs is missing is skipped; the test is skipped when all of them are.
set -uo pipefail
vardock=$(realpath "${1:?usage: foreign_signatures.test.sh /path/to/vardock}")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools sfdisk blkid cmp
[ -x "$vardock" ] || fail "no program at $vardock"
enter_work_dir

# The cases. Per command, what it does to the disk:
#   refused   exit 3, the image unchanged, the refusal naming the table; --force: a warning;
#   warned    a warning line naming what the written sectors are inside;
#   quiet     written, with nothing on standard error;
#   occupied  /BCK /SEC finds no free sector: exit 2, the image unchanged;
#   free      /BCK /SEC writes a sector outside what the disk holds.
# NAME       TOOL           /WT0     /CT0    /BCK /SEC  /BCK /SEC:9
cases=(
  "sun        sfdisk         refused  quiet   occupied   warned"
  "sgi        sfdisk         refused  quiet   free       quiet"
  "hfsplus    mkfs.hfsplus   warned   warned  occupied   warned"
  "hfsplus-vh python3        warned   warned  occupied   warned"
  "hfs        hformat        warned   warned  occupied   warned"
  "f2fs       mkfs.f2fs      warned   warned  occupied   warned"
  "exfat      mkfs.exfat     warned   warned  occupied   warned"
  "fat16      mkfs.vfat      warned   warned  occupied   warned"
  "fat16-nul  mkfs.vfat      warned   warned  occupied   warned"
  "minix      mkfs.minix     warned   warned  occupied   warned"
)
commands=("/WT0 /DSK:0" "/CT0 /DSK:0" "/BCK /DSK:0 /SEC" "/BCK /DSK:0 /SEC:9")

# make_disk NAME IMAGE: the disk of the case, 64 MiB.
make_disk() {
    local image=$2
    truncate -s 64M "$image"
    case $1 in
    sun) printf 'label: sun\n,20M\n,20M\n' | sfdisk -q "$image" ;;
    sgi) printf 'label: sgi\n2048,20480\n22528,20480\n' | sfdisk -q "$image" ;;
    hfsplus) mkfs.hfsplus "$image" ;;
    # Where no mkfs.hfsplus is packaged (Debian 12): the HFS+ volume header as one lies at
    # byte 1024 of its volume ("H+", version 4, 4096-byte blocks over the 64 MiB).
    hfsplus-vh) python3 -c '
import struct, sys
header = bytearray(512)
header[0:2] = b"H+"
struct.pack_into(">H", header, 2, 4)
struct.pack_into(">II", header, 40, 4096, 16384)
with open(sys.argv[1], "r+b") as f:
    f.seek(1024)
    f.write(header)
' "$image" ;;
    hfs) HOME=$work hformat "$image" ;;
    f2fs) mkfs.f2fs -q "$image" ;;
    exfat) mkfs.exfat "$image" ;;
    fat16) mkfs.vfat -F 16 "$image" ;;
    # The type name padded with NULs instead of blanks, as some formatters write it.
    fat16-nul) mkfs.vfat -F 16 "$image" && printf 'FAT16\0\0\0' | dd of="$image" bs=1 seek=54 conv=notrunc status=none ;;
    minix) mkfs.minix "$image" ;;
    esac >/dev/null 2>&1
}

# What blkid -p calls the disk: "table sun" or "volume f2fs"; empty when it finds nothing.
blkid_finds() {
    local type
    type=$(blkid -p -o value -s TYPE "$1" 2>/dev/null | head -1)
    [ -n "$type" ] && { echo "volume $type"; return; }
    type=$(blkid -p -o value -s PTTYPE "$1" 2>/dev/null | head -1)
    [ -n "$type" ] && echo "table $type"
}

# The file system's own check, where the case has one that reads an image.
fs_sound() {
    case $1 in
    f2fs) fsck.f2fs "$2" ;;
    exfat) fsck.exfat -n "$2" ;;
    fat16 | fat16-nul) fsck.vfat -n "$2" ;;
    minix) fsck.minix "$2" ;;
    hfs) HOME=$work hmount "$2" ;;
    *) true ;;
    esac >/dev/null 2>&1
}

# run IMAGE ARGS...: vardock on the image; its exit code in $code, output in $out, stderr in err.
run() {
    local image=$1
    shift
    code=0
    out=$("$vardock" --disk 0="$image" "$@" </dev/null 2>err) || code=$?
}

# warning_names IMAGE KIND TYPE: true when standard error names what the writes are inside.
warning_names() {
    local prefix="vardock: $1: warning: overwriting sectors\? [0-9-]* inside"
    if [ "$2" = table ]; then
        grep -q "^$prefix $3 partition [0-9]*, which starts at sector [0-9]*$" err
    else
        grep -q "^$prefix a $3 signature that starts at sector 1$" err
    fi
}

# expect NAME KIND TYPE COMMAND OUTCOME: the command on a fresh disk of the case does OUTCOME.
expect() {
    local name=$1 kind=$2 type=$3 command=$4 outcome=$5 image="$PWD/$1.img" what
    cp "$name.orig" "$image"
    # shellcheck disable=SC2086
    run "$image" $command
    local said="$name: $command: exit $code: $(cat err) ($(tail -3 <<<"$out" | tr '\n' ' '))"
    case $outcome in
    refused)
        [ "$code" -eq 3 ] || check "$said: not refused"
        cmp -s "$image" "$name.orig" || check "$said: a refused write changed the disk"
        [ "$(wc -l <err)" -eq 1 ] &&
            grep -qx "vardock: $image: not written: it would change the $type partition table (bytes 0-511); --force writes it" err ||
            check "$said: no single refusal naming the $type table"
        # shellcheck disable=SC2086
        run "$image" --force $command
        grep -qx "vardock: $image: warning: overwriting the $type partition table (bytes 0-511) (--force)" err ||
            check "$name: --force $command: no warning naming the $type table: $(cat err)"
        ;;
    warned)
        [ "$code" -eq 0 ] || check "$said: failed"
        warning_names "$image" "$kind" "$type" || check "$said: no warning naming the $kind $type"
        ;;
    quiet)
        [ "$code" -eq 0 ] && [ ! -s err ] || check "$said: not written quietly"
        ;;
    occupied)
        [ "$code" -eq 2 ] && grep -qx -- "- No free target sector found. No backup written" <<<"$out" ||
            check "$said: a sector was found free"
        cmp -s "$image" "$name.orig" || check "$said: the disk changed"
        ;;
    free)
        [ "$code" -eq 0 ] && grep -qx "Backup written to sector 10" <<<"$out" || check "$said: no backup in sector 10"
        ;;
    esac
    if [[ $command == "/BCK /DSK:0 /SEC" ]]; then
        what=$(blkid_finds "$image")
        [ "$what" = "$kind $type" ] || check "$said: blkid finds '$what' afterwards, not '$kind $type'"
        fs_sound "$name" "$image" || check "$said: the file system's check fails afterwards"
    fi
}

ran=0
for line in "${cases[@]}"; do
    read -r name tool outcomes <<<"$line"
    read -r -a outcome <<<"$outcomes"
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $name ($tool is missing)"
        continue
    fi
    make_disk "$name" "$name.orig" || { check "$name: $tool cannot make the disk"; continue; }
    read -r kind type <<<"$(blkid_finds "$name.orig")"
    [ -n "${type:-}" ] || { check "$name: blkid finds nothing on the disk $tool made"; continue; }
    fs_sound "$name" "$name.orig" || { check "$name: the file system's check fails on the new disk"; continue; }
    for i in "${!commands[@]}"; do expect "$name" "$kind" "$type" "${commands[$i]}" "${outcome[$i]}"; done
    ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || skip "none of the tools that make the disks is here"
finish_checks
