#!/bin/bash
# Real partition tables made by util-linux sfdisk survive a backup, a wiped MBR and a restore:
# sfdisk --dump reports the restored table exactly as before, from a backup sector and from a
# backup file. Usage: sfdisk_roundtrip.test.sh /path/to/vardock
set -euo pipefail

vardock=${1:?usage: $0 /path/to/vardock}
vardock=$(realpath "$vardock")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools sfdisk
enter_work_dir

# Runs vardock on the image only; every call names its disk.
run_vardock() {
    local image=$1
    shift
    "$vardock" --disk "0=$image" "$@"
}

expect_exit() {
    local expected=$1 what=$2
    shift 2
    local code=0
    output=$(run_vardock "$@" 2>&1) || code=$?
    if [ "$code" -ne "$expected" ]; then
        check "$what: exit code $code, expected $expected"
        echo "$output" >&2
    fi
}

wipe_mbr() { dd if=/dev/zero of="$1" bs=512 count=1 conv=notrunc status=none; }

# A table with primary, extended and logical partitions, an active flag and a disk identifier.
make_dos_image() {
    truncate -s 64M "$1"
    sfdisk --quiet "$1" <<'TABLE'
label: dos
label-id: 0x5eedc0de
start=2048, size=20480, type=83, bootable
start=22528, size=20480, type=7
start=43008, size=65536, type=5
start=45056, size=10240, type=82
start=57344, size=8192, type=b
TABLE
}

# A full primary table ending near the end of the disk.
make_full_image() {
    truncate -s 32M "$1"
    sfdisk --quiet "$1" <<'TABLE'
label: dos
label-id: 0x00c0ffee
start=63, size=16002, type=6, bootable
start=16065, size=16065, type=c
start=32130, size=16065, type=fd
start=48195, type=a5
TABLE
}

roundtrip() {
    local image=$1
    local before mbr_before
    before=$(sfdisk --dump "$image")
    mbr_before=$(head -c 512 "$image" | od -An -tx1)

    expect_exit 0 "$image: backup to a sector" "$image" /BCK /DSK:0 /SEC
    grep -qx "Backup written to sector 10" <<<"$output" || check "$image: no backup in sector 10"
    expect_exit 0 "$image: backup to a file" "$image" /BCK /DSK:0 /FIL:MBR_BACK
    [ -f MBR_BACK.128 ] || check "$image: no backup file"
    expect_exit 0 "$image: verify the fresh backup" "$image" /VFY /DSK:0 /SEC:10

    for source in /SEC:10 /FIL:MBR_BACK; do
        wipe_mbr "$image"
        if [ "$(sfdisk --dump "$image" 2>/dev/null || true)" = "$before" ]; then
            check "$image: the wiped MBR still shows the table"
        fi
        expect_exit 2 "$image: verify against the wiped MBR ($source)" "$image" /VFY /DSK:0 "$source"
        expect_exit 0 "$image: restore from $source" "$image" /RST /DSK:0 "$source"
        [ "$(sfdisk --dump "$image")" = "$before" ] || check "$image: table after restore from $source differs"
        [ "$(head -c 512 "$image" | od -An -tx1)" = "$mbr_before" ] || check "$image: MBR bytes after restore from $source differ"
        expect_exit 0 "$image: verify after restore from $source" "$image" /VFY /DSK:0 "$source"
    done
    rm -f MBR_BACK.128
}

make_dos_image dos.img
roundtrip dos.img
make_full_image full.img
roundtrip full.img

# A damaged backup file never reaches the disk: the restore is refused and the MBR stays.
make_dos_image damaged.img
expect_exit 0 "damaged.img: backup to a file" damaged.img /BCK /DSK:0 /FIL:MBR_BACK
digit=$(dd if=MBR_BACK.128 bs=1 skip=500 count=1 status=none)
if [ "$digit" = 0 ]; then digit=1; else digit=0; fi
printf '%s' "$digit" | dd of=MBR_BACK.128 bs=1 seek=500 conv=notrunc status=none
wipe_mbr damaged.img
expect_exit 3 "damaged.img: restore from a damaged file" damaged.img /RST /DSK:0 /FIL:MBR_BACK
[ "$(head -c 512 damaged.img | tr -d '\0' | wc -c)" -eq 0 ] || check "damaged.img: the refused restore wrote the MBR"

finish_checks
