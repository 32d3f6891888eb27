#!/usr/bin/env bash
# A GUID partition table on a device of 4096-byte logical sectors keeps its header at byte
# 4096 (sector 9 of 512 bytes), inside the spare sectors 2-10: an automatic backup to a spare
# sector must find none free and write nothing. Needs root, losetup with --sector-size and
# sfdisk; skipped (77) where a loop device cannot be made.
set -u
vardock=${1:?usage: gpt_4k_loop.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root to make a loop device"
require_tools losetup sfdisk

work=$(mktemp -d "${TMPDIR:-/tmp}/vardock-gpt4k.XXXXXX")
loop=""
cleanup() {
    [ -n "$loop" ] && timeout 10 losetup -d "$loop"
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || fail "no work directory"

truncate -s 64M disk.img
loop=$(timeout 10 losetup -f --show --sector-size 4096 disk.img 2>/dev/null) ||
    { loop=""; skip "losetup cannot make a loop device with 4096-byte sectors here"; }
[ -b "$loop" ] || skip "no block device at $loop"
[ "$(blockdev --getss "$loop" 2>/dev/null)" = 4096 ] || skip "$loop does not have 4096-byte logical sectors"

printf 'label: gpt\n,16M,L\n,,L\n' | sfdisk -q --no-reread "$loop" >/dev/null 2>&1 || fail "sfdisk could not write a GPT on $loop"
sync
header=$(dd if="$loop" bs=512 skip=8 count=1 status=none | head -c 8)
[ "$header" = "EFI PART" ] || fail "the GPT header is not at byte 4096 of $loop"
cp disk.img before.img

out=$(timeout 30 "$vardock" --disk 0="$loop" /BCK /DSK:0 /SEC </dev/null 2>&1)
code=$?
[ "$code" -eq 2 ] || fail "exit code $code, expected 2: $out"
grep -qx -- "- No free target sector found. No backup written" <<<"$out" || fail "a spare sector was taken: $out"
cmp -s disk.img before.img || fail "the device changed"
sfdisk --verify "$loop" 2>&1 | grep -qi corrupt && fail "sfdisk reports a corrupt table"

out=$(timeout 30 "$vardock" --disk 0="$loop" /CHK /DSK:0 </dev/null 2>&1)
[ "$(grep -c "is not blank, will not be auto-selected" <<<"$out")" = 9 ] || fail "CHK found a free sector: $out"
echo ok
