#!/usr/bin/env bash
# The --force gate and the warnings on image files, proved with sgdisk, sfdisk and e2fsck:
# - a write into a valid GPT is
#   refused without --force, by the command's own failure lines and exit code, one line on
#   standard error, and an image that sgdisk still finds sound; a refused track 0 wipe, clean
#   or restore writes none of its sectors; with --force the write goes ahead after a warning;
# - removing the protective entry of a GPT disk is warned about;
# - sectors inside a partition that starts in track 0 are not blank to /CHK or /BCK /SEC, and
#   writing them as asked (/BCK /SEC:n, /CT0) is warned about, naming the partition and ext4.
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../support/script_lib.sh"
require_tools sfdisk sgdisk mkfs.ext4 e2fsck cmp
enter_work_dir


# run EXPECTED_CODE ARGS...: runs vardock (always with --disk among ARGS); output in $out and err.
run() {
    local expected=$1 code=0
    shift
    out=$("$vardock" "$@" </dev/null 2>err) || code=$?
    [ "$code" -eq "$expected" ] || fail "$* ended with $code, not $expected: $out $(cat err)"
}

# expect_refused IMAGE: the image is unchanged, sgdisk finds no problem, and standard error
# holds exactly one line, the refusal.
expect_refused() {
    cmp -s "$1" before.img || fail "the refused write changed $1"
    [ "$(wc -l <err)" -eq 1 ] && grep -q "^vardock: .*: not written: it would change the .*GPT.*; --force writes it$" err ||
        fail "no single refusal line: $(cat err)"
}

truncate -s 8M gpt.img
sgdisk -n 1:2048:0 -t 1:8300 gpt.img >/dev/null 2>&1 || fail "sgdisk cannot write a GPT"
cp gpt.img before.img

run 2 --disk 0=gpt.img /BCK /DSK:0 /SEC:10
grep -qx -- "- Backup NOT written to sector 10" <<<"$out" || fail "/BCK /SEC:10: $out"
expect_refused gpt.img
sgdisk -v gpt.img | grep -q "No problems found" || fail "sgdisk finds problems: $(sgdisk -v gpt.img)"

run 3 --disk 0=gpt.img /WT0 /DSK:0
[ "$(grep -c '^Error wiping sector [0-9]* on disk 128 (0)$' <<<"$out")" -eq 63 ] || fail "/WT0: $out"
grep -qx "Wipe track 0 for disk 128 (0) finished" <<<"$out" || fail "/WT0: $out"
expect_refused gpt.img
run 3 --disk 0=gpt.img /CT0 /DSK:0
expect_refused gpt.img

# A track image of a DOS disk restored over the GPT: refused whole, the MBR included.
truncate -s 8M dos.img
printf 'label: dos\n2048,,83\n' | sfdisk -q dos.img >/dev/null
run 0 --disk 0=dos.img /ST0 /DSK:0 /FIL:DOS
mv DOS.128 GPT.128
run 3 --disk 0=gpt.img /RT0 /DSK:0 /FIL:GPT
[ "$(grep -c '^Error restoring sector' <<<"$out")" -eq 63 ] || fail "/RT0: $out"
expect_refused gpt.img

# With --force: written, after the warning of what is overwritten.
run 0 --disk 0=gpt.img --force /BCK /DSK:0 /SEC:10
grep -qx "Backup written to sector 10" <<<"$out" || fail "--force /BCK /SEC:10: $out"
grep -q "warning: overwriting the primary GPT partition entries (bytes 1024-17407) (--force)" err ||
    fail "no warning with --force: $(cat err)"
cmp -s gpt.img before.img && fail "--force did not write"

# The protective entry blanked: warned, not refused (nothing is in use on an image).
cp before.img gpt.img
run 0 --disk 0=gpt.img -f /BPT /DSK:0
grep -qx "vardock: gpt.img: warning: removing or changing the protective (EEh) entry of a disk with a valid GPT" err ||
    fail "/BPT on a GPT disk: no warning: $(cat err)"

# ext4 with 1 KiB blocks in a partition at sector 3: sectors 3 to 10 are the file system's.
truncate -s 40M ext.img
printf 'label: dos\n2,60000,83\n' | sfdisk -q ext.img >/dev/null
truncate -s $((60000 * 512)) part.img
mkfs.ext4 -q -F -b 1024 part.img >/dev/null
dd if=part.img of=ext.img bs=512 seek=2 conv=notrunc status=none
run 0 --disk 0=ext.img /CHK /DSK:0
grep -qx "Sector 2 free for MBR backup use" <<<"$out" || fail "/CHK: $out"
[ "$(grep -c "is not blank, will not be auto-selected for MBR backup" <<<"$out")" -eq 8 ] || fail "/CHK: $out"
run 0 --disk 0=ext.img /BCK /DSK:0 /SEC
grep -qx "Backup written to sector 2" <<<"$out" || fail "/BCK /SEC did not choose sector 2: $out"
[ -s err ] && fail "/BCK /SEC to sector 2 warned: $(cat err)"
dd if=ext.img of=part.img bs=512 skip=2 count=60000 status=none
e2fsck -fn part.img >/dev/null 2>&1 || fail "e2fsck fails after /BCK /SEC"
run 0 --disk 0=ext.img /BCK /DSK:0 /SEC:10
grep -qx "vardock: ext.img: warning: overwriting sector 10 inside partition 1 (ext4), which starts at sector 3" err ||
    fail "/BCK /SEC:10 into the file system: $(cat err)"

# ext4 at sector 33: a clean of track 0 changes its superblock, not its (zero) first sector.
truncate -s 16M ext33.img
printf 'label: dos\n32,20000,83\n' | sfdisk -q ext33.img >/dev/null
truncate -s $((20000 * 512)) part33.img
mkfs.ext4 -q -F part33.img >/dev/null
dd if=part33.img of=ext33.img bs=512 seek=32 conv=notrunc status=none
run 0 --disk 0=ext33.img /CT0 /DSK:0
grep -qx "vardock: ext33.img: warning: overwriting sectors 35-[0-9]* inside partition 1 (ext4), which starts at sector 33" err ||
    fail "/CT0 over ext4 at sector 33: $(cat err)"
echo ok
