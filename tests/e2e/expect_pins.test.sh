#!/usr/bin/env bash
# --expect pins a disk by its size, serial, WWID, model, MBR disk identifier or GPT disk GUID.
# A pin that holds lets the run go on (and its journal records the pin); a pin that does not
# hold, in every mode that opens disks, ends the run with exit code 1 and one line naming the
# pin and what the disk has, with the image byte for byte as it was and no journal. The disk
# identifier and GUID are spelled as sfdisk reads them from the same images.
set -uo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools sfdisk sha256sum
enter_work_dir
export VARDOCK_UNDO_DIR=$work/undo

truncate -s 16M dos.img
printf 'label: dos\nlabel-id: 0x12345678\n2048,8192,7,*\n' | sfdisk -q dos.img || fail "sfdisk dos"
truncate -s 16M gpt.img
printf 'label: gpt\nlabel-id: 0C2B1A09-7E5D-4F3B-9A8C-1D2E3F405162\n2048,8192\n' | sfdisk -q gpt.img || fail "sfdisk gpt"
# The real peer's spelling of both, as a user copies it into a pin.
dos_id=$(sfdisk --disk-id dos.img) || fail "sfdisk --disk-id dos.img"
gpt_guid=$(sfdisk --disk-id gpt.img) || fail "sfdisk --disk-id gpt.img"
[ "$dos_id" = 0x12345678 ] || fail "sfdisk reads the disk identifier as $dos_id"

# Every file of the journal directory (journals and a file made ahead for the next one).
journals() { find "$VARDOCK_UNDO_DIR" -type f 2>/dev/null | sort; }
state() { sha256sum dos.img gpt.img; journals; }

# One refused run: exit code 1, nothing on standard output, exactly the line on standard error,
# and the images and the journal directory as they were.
refused() {
    local what=$1 line=$2 before code
    shift 2
    before=$(state)
    "$vardock" "$@" >out.txt 2>err.txt </dev/null
    code=$?
    [ $code -eq 1 ] || check "$what: exit code $code, not 1"
    [ ! -s out.txt ] || check "$what: standard output: $(cat out.txt)"
    [ "$(cat err.txt)" = "$line" ] || check "$what: standard error
$(cat err.txt)
not
$line"
    [ "$(state)" = "$before" ] || check "$what: an image or the journals changed"
}

backup=(/BCK /DSK:0 /SEC:5)
refused "size" "vardock: --expect 0=size:16777215: disk 0 has size 16777216" \
    --disk 0=dos.img --expect 0=size:16777215 "${backup[@]}"
refused "disk-id in the order of the bytes" "vardock: --expect 0=disk-id:78563412: disk 0 has disk-id 0x12345678" \
    --disk 0=dos.img --expect 0=disk-id:78563412 "${backup[@]}"
refused "gpt-guid of a DOS disk" "vardock: --expect 0=gpt-guid:$gpt_guid: disk 0 has gpt-guid not known" \
    --disk 0=dos.img --expect "0=gpt-guid:$gpt_guid" "${backup[@]}"
refused "serial of an image" "vardock: --expect 0=serial:S3Z9NX0K: disk 0 has serial not known" \
    --disk 0=dos.img --expect 0=serial:S3Z9NX0K "${backup[@]}"
refused "wwid of an image" "vardock: --expect 0=wwid:naa.5000c500a1b2c3d4: disk 0 has wwid not known" \
    --disk 0=dos.img --expect 0=wwid:naa.5000c500a1b2c3d4 "${backup[@]}"
refused "model of an image" "vardock: --expect 0=model:QEMU HARDDISK: disk 0 has model not known" \
    --disk 0=dos.img --expect "0=model:QEMU HARDDISK" "${backup[@]}"
# The second disk's pin fails though the first's holds (the protective MBR of a GPT has no
# identifier); -n makes no difference.
refused "the other disk" "vardock: --expect 1=disk-id:0x12345678: disk 1 has disk-id not known" \
    -n --disk 0=dos.img --disk 1=gpt.img --expect 0=disk-id:0x12345678 --expect 1=disk-id:0x12345678 "${backup[@]}"
refused "a disk not bound" "vardock: --expect 1=size:16777216: disk 1 is not bound (no --disk 1=PATH)" \
    --disk 0=dos.img --expect 1=size:16777216 "${backup[@]}"
refused "an unknown field" \
    "vardock: --expect 0=uuid:x: unknown field 'uuid' (size, serial, wwid, model, disk-id or gpt-guid)" \
    --disk 0=dos.img --expect 0=uuid:x "${backup[@]}"
refused "a malformed disk-id" \
    "vardock: --expect 0=disk-id:0x123: disk-id is 8 hex digits, with or without 0x (as 0x1234abcd)" \
    --disk 0=dos.img --expect 0=disk-id:0x123 "${backup[@]}"
# Every mode that opens disks checks them first.
wrong="vardock: --expect 0=gpt-guid:00000000-0000-0000-0000-000000000000: disk 0 has gpt-guid ${gpt_guid,,}"
for mode in --repair-gpt=0 --undo --undo-list --list ""; do
    # shellcheck disable=SC2086
    refused "${mode:-the menus}" "$wrong" --disk 0=gpt.img --expect 0=gpt-guid:00000000-0000-0000-0000-000000000000 \
        ${mode/=/ }
done

# Pins that hold: the command runs and its journal records them.
"$vardock" --disk 0=dos.img --expect 0=size:16777216 --expect "0=disk-id:${dos_id^^}" "${backup[@]}" \
    >out.txt 2>err.txt </dev/null || check "the run with pins that hold: $(cat err.txt)"
grep -q "Backup written to sector 5" out.txt || check "the backup was not written: $(cat out.txt)"
journal=$(journals | grep '\.undo$')
[ "$(echo "$journal" | wc -l)" -eq 1 ] || check "not one journal: $(journals)"
# Each pin record: the field, 2 bytes of the value's length, the value as given.
LC_ALL=C tr -c '[:print:]' '.' <"$journal" >journal.txt
grep -q "disk-id..0X12345678" journal.txt || check "the journal does not record the disk-id pin"
grep -q "size..16777216" journal.txt || check "the journal does not record the size pin"
# ... and the undo of that run, pinned by the GUID-less disk's identifier in lower case.
"$vardock" --disk 0=dos.img --expect 0=disk-id:12345678 --undo >out.txt 2>err.txt </dev/null ||
    check "the undo with a pin that holds: $(cat err.txt)"
"$vardock" --disk 0=gpt.img --expect "0=gpt-guid:${gpt_guid}" --list >out.txt 2>err.txt </dev/null ||
    check "--list with a pin that holds: $(cat err.txt)"
grep -q "^disk 0 (drive 128): gpt.img" out.txt || check "--list with a pin that holds lists: $(cat out.txt)"
"$vardock" --disk 0=gpt.img --expect "0=gpt-guid:${gpt_guid,,}" --repair-gpt 0 >out.txt 2>err.txt </dev/null ||
    check "--repair-gpt with a pin that holds: $(cat err.txt)"
finish_checks
