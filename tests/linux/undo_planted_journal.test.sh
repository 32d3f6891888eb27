#!/bin/bash
# Root runs with VARDOCK_UNDO_DIR on a directory where another user (nobody) can plant files:
#  - a directory that nobody owns, or that anyone can write without the sticky bit, holds no
#    journal, so the disk is not written (status 03h), and standard error names the directory
#    and what is wrong with it;
#  - in a sticky shared directory, a file that nobody made ahead for the next journal is not
#    taken: root's journal is root's own 0600 file, and the planted file stays as it was;
#  - --undo and --undo-list refuse a journal that is not root's own or that others can write
#    (a copy planted by nobody, a world-writable copy, a link): --undo of it by name exits 1,
#    --undo-list names it and lists root's own (exit 0), and --undo without a name passes over
#    them to root's own journal.
# Needs root and setpriv; skipped (77) elsewhere.
set -u
vardock=$(realpath "${1:?usage: undo_planted_journal.test.sh /path/to/vardock}")
source "$(dirname "$0")/../support/script_lib.sh"
[ "$(id -u)" -eq 0 ] || skip "needs root to act as two users"
require_tools setpriv stat cmp
id nobody >/dev/null 2>&1 || skip "no user nobody"
enter_work_dir
chmod 0711 "$work"
nobody_uid=$(id -u nobody)

as_other() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- "$@"; }

# A 1 MiB image whose MBR holds boot code bytes and 55h AAh: /WPE has something to wipe.
truncate -s 1M disk.img
head -c 446 /dev/zero | tr '\0' 'B' | dd of=disk.img conv=notrunc status=none
printf '\x55\xaa' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none
cp disk.img before.img

wipe_with_journal_in() { VARDOCK_UNDO_DIR=$1 "$vardock" --disk 0=disk.img /WPE /DSK:0 </dev/null >wipe.out 2>wipe.err; }

# 1. Directories that another user could change: no journal, no write.
mkdir theirs && chown nobody:"$(id -g nobody)" theirs && as_other chmod 0777 theirs
mkdir open && chmod 0777 open
mkdir group && chmod 0770 group
for case in "theirs:is owned by user $nobody_uid, neither by you nor by root" \
    "open:can be written by group or others (mode 0777) and is not sticky" \
    "group:can be written by group or others (mode 0770) and is not sticky"; do
    dir=$work/${case%%:*}
    problem=${case#*:}
    cp before.img disk.img
    wipe_with_journal_in "$dir"
    rc=$?
    if [ "$rc" -ne 3 ]; then
        check "$dir: /WPE ended with $rc, not 3: $(cat wipe.out wipe.err)"
    elif ! grep -qF "no undo journal, so the disk is not written: the directory $dir $problem" wipe.err; then
        check "$dir: standard error does not say what is wrong: $(cat wipe.err)"
    elif ! grep -qF -- "-! Could not read/write selected disk (RC=3)" wipe.out; then
        check "$dir: the refused write is not reported as status 03h: $(cat wipe.out)"
    elif ! cmp -s disk.img before.img; then
        check "$dir: the disk was written without a journal"
    elif [ -n "$(ls -A "$dir")" ]; then
        check "$dir: files were made there: $(ls -A "$dir")"
    else
        echo "ok: $dir is not used: $problem"
    fi
done

# 2. A sticky shared directory, and a file that nobody made ahead for the next journal.
cp before.img disk.img
mkdir shared && chmod 1777 shared
spare=shared/vardock-20000101-000000.000000-0000001.spare
as_other sh -c "head -c 65536 /dev/zero > $spare && chmod 0666 $spare" || fail "nobody cannot plant $spare"
wipe_with_journal_in "$work/shared" || fail "/WPE with its journal in a sticky directory: $(cat wipe.out wipe.err)"
journal=$(ls "$work"/shared/*.undo)
[ "$(echo "$journal" | wc -l)" -eq 1 ] || fail "not one journal in the shared directory: $journal"
[ "$(stat -c '%u %a %h' "$journal")" = "0 600 1" ] ||
    check "the journal has owner, mode and links $(stat -c '%u %a %h' "$journal"), not 0 600 1"
[ "$(stat -c '%u %a' "$spare")" = "$nobody_uid 666" ] || check "the planted file was taken or changed: $(stat -c '%u %a' "$spare")"
cmp -s "$spare" <(head -c 65536 /dev/zero) || check "the planted file was written"
as_other sh -c "echo attack >> '$journal'" 2>/dev/null && check "nobody can write root's journal"
cp disk.img wiped.img

# 3. Journals that are not root's own, newer than root's: each refused by name, listed as
#    refused, passed over without a name.
cp "$journal" copy && chmod 0644 copy
theirs=$work/shared/vardock-20991231-000000.000000-0000001.undo
open_copy=$work/shared/vardock-20991231-000000.000000-0000002.undo
link=$work/shared/vardock-20991231-000000.000000-0000003.undo
as_other sh -c "cat copy > '$theirs' && chmod 0600 '$theirs'" || fail "nobody cannot plant $theirs"
cp "$journal" "$open_copy" && chmod 0666 "$open_copy"
as_other ln -s "$journal" "$link" || fail "nobody cannot plant $link"
export VARDOCK_UNDO_DIR=$work/shared
for case in "$theirs:owned by user $nobody_uid, not by you" \
    "$open_copy:writable by group or others (mode 0666)" \
    "$link:a symbolic link, not a journal file"; do
    named=${case%%:*}
    reason=${case#*:}
    "$vardock" --disk 0=disk.img --undo "$named" </dev/null >undo.out 2>undo.err
    rc=$?
    if [ "$rc" -ne 1 ]; then
        check "--undo $named ended with $rc, not 1: $(cat undo.out undo.err)"
    elif ! grep -qF -- "vardock: --undo: $named: $reason" undo.err; then
        check "--undo $named does not say why it is refused: $(cat undo.err)"
    elif ! cmp -s disk.img wiped.img; then
        check "--undo $named wrote the disk"
    else
        echo "ok: --undo refuses $named: $reason"
    fi
done
"$vardock" --disk 0=disk.img --undo-list </dev/null >list.out 2>list.err
rc=$?
[ "$rc" -eq 0 ] || check "--undo-list ended with $rc, not 0: the journals refused are passed over"
for named in "$theirs" "$open_copy" "$link"; do
    grep -qF -- "vardock: --undo-list: refused $named: " list.err || check "--undo-list does not refuse $named: $(cat list.err)"
    grep -qF -- "$(basename "$named")" list.out && check "--undo-list lists $named: $(cat list.out)"
done
grep -qF -- "$(basename "$journal")  1 sector  applies" list.out || check "--undo-list does not list root's journal: $(cat list.out)"
"$vardock" --disk 0=disk.img --undo </dev/null >undo.out 2>undo.err || check "--undo of root's own journal: $(cat undo.err)"
grep -qF -- "vardock: --undo: skipped $theirs: owned by user $nobody_uid" undo.err || check "--undo does not say it passed over $theirs"
cmp -s disk.img before.img || check "--undo did not take root's own journal back"
finish_checks
