#!/usr/bin/env bash
# A GUID partition table on a device of 4096-byte logical sectors keeps its header at byte
# 4096 (sector 9 of 512 bytes), inside the spare sectors 2-10: an automatic backup to a spare
# sector must find none free and write nothing. Needs root, losetup with --sector-size and
# sfdisk; skipped (77) where a loop device cannot be made.
set -u
vardock=$(realpath "${1:?usage: gpt_4k_loop.test.sh /path/to/vardock}")
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/../linux/loop_lib.sh"
loop_setup

truncate -s 64M disk.img
make_loop loop disk.img 4096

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
