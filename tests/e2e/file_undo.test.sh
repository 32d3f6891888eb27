#!/usr/bin/env bash
# The files a run replaces or appends to are in its undo journal: --undo gives back a backup
# file that a backup of a broken MBR replaced, a track 0 image replaced, a dump file cut back to
# its length before the run, and removes a file that did not exist before. A file changed by
# hand since the run is refused (exit 2) and left untouched unless --force is given. --no-act
# with --undo writes nothing and keeps no journal; --read-only with --undo writes no file.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
enter_work_dir
export VARDOCK_UNDO_DIR=$work/undo
mkdir images
cd images

# What the directory holds (every file but the journals) and how many journals there are.
snapshot() { find . "$VARDOCK_UNDO_DIR" -type f -print0 | sort -z | xargs -0 sha256sum; }
newest_journal() { find "$VARDOCK_UNDO_DIR" -name '*.undo' | sort | tail -1; }

run() { "$vardock" --disk 0=disk.img "$@" </dev/null; }

# A dry run of the take-back (dry_undo EXIT-CODE OPTIONS...): the exit code of the real one,
# nothing written, no journal kept.
dry_undo() {
    local expected=$1 rc=0
    shift
    local before
    before=$(snapshot)
    run -n "$@" >/dev/null 2>"$work/dry.err" || rc=$?
    [ "$rc" -eq "$expected" ] || check "-n $* ended with $rc, not $expected: $(cat "$work/dry.err")"
    [ "$(snapshot)" = "$before" ] || check "-n $* changed a file or kept a journal"
}

head -c $((2048 * 512)) /dev/urandom > disk.img
printf '\x55\xaa' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none
cp disk.img good.img
zero_mbr() { dd if=/dev/zero of=disk.img bs=512 count=1 conv=notrunc status=none; }
good_mbr() { dd if=good.img of=disk.img bs=512 count=1 conv=notrunc status=none; }

# ---- a valid backup replaced by a backup of the broken MBR, given back ----
run /BCK /DSK:0 /FIL >/dev/null || fail "the first backup"
cp MBR_BACK.128 good.bak
zero_mbr
run /BCK /DSK:0 /FIL >/dev/null || fail "the backup of the zeroed MBR"
cmp -s MBR_BACK.128 good.bak && fail "the second backup did not replace the first"
good_mbr
run /VFY /DSK:0 /FIL:MBR_BACK >/dev/null && check "/VFY finds the good MBR in the backup of the zeroed one"
run --undo-list >list.txt || check "--undo-list ended with $?"
head -1 list.txt | grep -qF '  0 sectors, 1 file  applies  files MBR_BACK.128  vardock --disk 0=disk.img /BCK /DSK:0 /FIL' ||
    check "--undo-list does not show the file: $(cat list.txt)"
dry_undo 0 --undo
run --undo >undo.out 2>undo.err || check "--undo ended with $?: $(cat undo.err)"
grep -qF ': 0 sectors put back, 0 already as before; 1 file put back, 0 already as before' undo.out ||
    check "the summary of the take-back: $(cat undo.out)"
cmp MBR_BACK.128 good.bak || check "--undo did not give back the first backup byte for byte"
run /VFY /DSK:0 /FIL:MBR_BACK >/dev/null || check "/VFY does not find the good MBR in the backup given back"

# ---- the same, with the backup changed by hand after the run ----
zero_mbr
run /BCK /DSK:0 /FIL >/dev/null || fail "the backup of the zeroed MBR, again"
printf 'by hand' >> MBR_BACK.128
cp MBR_BACK.128 edited.bak
dry_undo 2 --undo
rc=0
run --undo >undo.out 2>undo.err || rc=$?
[ "$rc" -eq 2 ] || check "--undo of a file changed since ended with $rc, not 2"
grep -qF 'vardock: --undo: written since the run: file MBR_BACK.128; nothing was written (--force puts them back anyway)' undo.err ||
    check "--undo does not name the file changed since: $(cat undo.err)"
cmp MBR_BACK.128 edited.bak || check "the refused --undo changed the file"
dry_undo 0 --force --undo
run --force --undo >/dev/null 2>undo.err || check "--force --undo ended with $?: $(cat undo.err)"
cmp MBR_BACK.128 good.bak || check "--force --undo did not give back the first backup"
good_mbr

# ---- --read-only holds for the disks: the backup is journalled, and a --read-only take-back
# writes no file ----
zero_mbr
run --read-only /BCK /DSK:0 /FIL >/dev/null || fail "the --read-only backup"
cp MBR_BACK.128 broken.bak
rc=0
run --read-only --undo >/dev/null 2>undo.err || rc=$?
[ "$rc" -eq 3 ] || check "--read-only --undo ended with $rc, not 3"
grep -qF 'vardock: --undo: not written: file MBR_BACK.128 (refused)' undo.err || check "--read-only --undo: $(cat undo.err)"
cmp MBR_BACK.128 broken.bak || check "--read-only --undo wrote the file"
run --undo >/dev/null 2>undo.err || check "--undo of the --read-only backup ended with $?: $(cat undo.err)"
cmp MBR_BACK.128 good.bak || check "--undo of the --read-only backup did not give back the good one"
good_mbr

# ---- a track 0 image replaced, given back ----
run /ST0 /DSK:0 /FIL:TRACK0 >/dev/null || fail "the first track 0 image"
cp TRACK0.128 good.t0
head -c 512 /dev/urandom | dd of=disk.img bs=512 seek=5 conv=notrunc status=none
run /ST0 /DSK:0 /FIL:TRACK0 >/dev/null || fail "the second track 0 image"
cmp -s TRACK0.128 good.t0 && fail "the second track 0 image did not replace the first"
dry_undo 0 --undo
run --undo >/dev/null 2>undo.err || check "--undo of the track 0 image ended with $?: $(cat undo.err)"
cmp TRACK0.128 good.t0 || check "--undo did not give back the first track 0 image"

# ---- /NEW over a backup, /DT0 onto the dump file: each taken back to the file before it ----
rm -f vardock.dmp
printf 'an older dump\n' > vardock.dmp
while read -r file command; do
    cp "$file" before.file
    # shellcheck disable=SC2086  # the command is words
    run $command >/dev/null || fail "$command"
    cmp -s "$file" before.file && fail "$command did not change $file"
    dry_undo 0 --undo
    run --undo >/dev/null 2>undo.err || check "--undo of $command ended with $?: $(cat undo.err)"
    cmp "$file" before.file || check "--undo of $command did not give back $file as it was"
done <<'EOF_CASES'
MBR_BACK.128 /NEW /DSK:0 /FIL:MBR_BACK
vardock.dmp /DT0 /DSK:0
EOF_CASES
rm vardock.dmp

# ---- a dump file appended to, cut back; one that did not exist before, removed ----
run /DMP /DSK:0 >/dev/null || fail "the first dump"
first_dump=$(newest_journal)
cp vardock.dmp first.dmp
run /DMP /DSK:0 >/dev/null || fail "the second dump"
[ "$(stat -c %s vardock.dmp)" -gt "$(stat -c %s first.dmp)" ] || fail "the second dump did not append"
dry_undo 0 --undo
run --undo >/dev/null 2>undo.err || check "--undo of the dump ended with $?: $(cat undo.err)"
cmp vardock.dmp first.dmp || check "--undo did not cut the dump file back to its old length"
dry_undo 0 --undo "$first_dump"
run --undo "$first_dump" >/dev/null 2>undo.err || check "--undo of the first dump ended with $?: $(cat undo.err)"
[ -e vardock.dmp ] && check "--undo of the run that made the dump file did not remove it"

finish_checks
