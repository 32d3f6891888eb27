#!/usr/bin/env bash
# The Ansible module and its example playbooks (dist/ansible), run by ansible-playbook on three
# local hosts, each with a disk image of its own and pins (size and MBR disk identifier):
# check mode writes nothing and reports the change; the real runs back up, fetch, verify and
# restore; a second identical run changes nothing; a wrong pin fails every host with Vardock's
# line and leaves the images as they were. Then the module's refusals: a backup_file that is the
# disk (or reaches it), and a disk-id pin that YAML took for a number, fail before vardock runs;
# and a backup file another user planted in a shared directory becomes the running user's, with
# mode 0644. Ansible's own state stays in the work directory.
set -uo pipefail
vardock=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_lib.sh"
playbooks=$here/../../dist/ansible
command -v ansible-playbook >/dev/null 2>&1 || missing "no ansible-playbook (ansible-core)"
require_tools sfdisk sha256sum python3
enter_work_dir vardock-fleet
umask 022
export VARDOCK_UNDO_DIR=$work/undo
export ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp ANSIBLE_REMOTE_TEMP=$work/ansible/remote
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0
export ANSIBLE_LIBRARY=$playbooks/library
mkdir -p bin "$ANSIBLE_HOME"
# The vardock the module finds runs only on disks bound inside the work directory; each start
# is a line of vardock.calls.
cat >bin/vardock <<EOF
#!/usr/bin/env bash
echo "\$*" >>"$work/vardock.calls"
bound=0 previous=
for word in "\$@"; do
    if [ "\$previous" = --disk ]; then
        case \$word in
        0=$work/*.img) bound=1 ;;
        *) echo "vardock (test): a disk outside the test: \$word" >&2; exit 99 ;;
        esac
    fi
    previous=\$word
done
[ \$bound = 1 ] || { echo "vardock (test): no --disk of the test" >&2; exit 99; }
exec "$vardock" "\$@"
EOF
chmod +x bin/vardock
export PATH=$work/bin:$PATH
cat >ansible.cfg <<EOF
[defaults]
retry_files_enabled = false
localhost_warning = false
interpreter_python = $(command -v python3)
EOF

# The module's documentation blocks are what ansible-doc reads.
ansible-doc -M "$playbooks/library" vardock >doc.txt 2>&1 || fail "ansible-doc: $(cat doc.txt)"
for word in disk expect state command backup_file undo_dir EXAMPLES "RETURN VALUES"; do
    grep -q "$word" doc.txt || check "ansible-doc shows no $word"
done

hosts=(web1 web2 db1)
ids=(0x11111111 0x2222beef 0x0000abcd)
{
    echo "fleet:"
    echo "  vars: {ansible_connection: local, vardock_undo_dir: $work/undo, vardock_fetch_dir: $work/fetched}"
    echo "  hosts:"
    for i in 0 1 2; do
        h=${hosts[i]}
        truncate -s 16M "$h.img"
        printf 'label: dos\nlabel-id: %s\n2048,8192,7,*\n,8192,c\n' "${ids[i]}" | sfdisk -q "$h.img" || fail "sfdisk $h.img"
        echo "    $h: {vardock_disk: $work/$h.img, vardock_backup_file: $work/$h/backups/MBR_BACK.128,"
        echo "         vardock_expect: {size: 16777216, disk-id: \"${ids[i]^^}\"}}"
    done
} >inventory.yml
sha256sum ./*.img >images.sha

# play NAME PLAYBOOK [ansible-playbook options...]: runs it; NAME.out holds what it printed,
# NAME.status one line per task and host ("task|host|ok", changed, failed, fatal, skipping).
play() {
    local name=$1 playbook=$2
    shift 2
    ansible-playbook -i inventory.yml "$playbooks/$playbook" "$@" >"$name.out" 2>&1
    local code=$?
    python3 - "$name.out" >"$name.status" <<'PY'
import re, sys
task = None
for line in open(sys.argv[1], errors="replace"):
    started = re.match(r"TASK \[(.*)\] \*+", line)
    if started:
        task = started.group(1)
    ended = re.match(r"(ok|changed|failed|fatal|skipping): \[([^\]]+)\]", line)
    if task and ended:
        print(f"{task}|{ended.group(2)}|{ended.group(1)}")
PY
    return $code
}
# expect_status NAME TASK STATUS: every host ended the task so.
expect_status() {
    local h
    for h in "${hosts[@]}"; do
        grep -qxF "$2|$h|$3" "$1.status" || check "$1: '$2' on $h is not $3:
$(grep -F "$2|$h|" "$1.status")
$(cat "$1.out")"
    done
}
# expect_unchanged NAME: no task changed anything on any host.
expect_unchanged() { ! grep -q '|changed$' "$1.status" || check "$1 changed: $(grep '|changed$' "$1.status")"; }
# The journals kept (a file made ahead for the next run's journal is none of them), and every
# file of their directory.
journals() { find "$VARDOCK_UNDO_DIR" -type f -name '*.undo' 2>/dev/null | wc -l; }
undo_files() { find "$VARDOCK_UNDO_DIR" -type f 2>/dev/null | sort; }
backup="Back up the MBR to the backup file"
restore="Restore the MBR from the backup file"
verify="The MBR is the one backed up"

play check-backup mbr-backup.yml --check --diff || fail "the backup in check mode: $(cat check-backup.out)"
expect_status check-backup "$backup" changed
sha256sum -c --quiet images.sha || check "check mode changed an image"
[ -z "$(find . -name 'MBR_BACK*')" ] || check "check mode wrote a backup file: $(find . -name 'MBR_BACK*')"
[ -z "$(undo_files)" ] || check "check mode kept a journal: $(undo_files)"

play backup mbr-backup.yml || fail "the backup: $(cat backup.out)"
expect_status backup "$backup" changed
expect_status backup "Fetch the backup file to the controller" changed
expect_status backup "$verify" ok
for h in "${hosts[@]}"; do
    cmp -s "$h/backups/MBR_BACK.128" "fetched/$h/MBR_BACK.128" || check "$h: the fetched backup is not the host's"
    [ "$(sed -n 3p "$h/backups/MBR_BACK.128")" = $'MBR128\r' ] || check "$h: not a backup file of drive 128"
done
sha256sum -c --quiet images.sha || check "the backup changed an image"
play backup-again mbr-backup.yml || fail "the second backup: $(cat backup-again.out)"
expect_unchanged backup-again

# The partition tables damaged: the restore in check mode shows sector 0 and writes nothing.
for h in "${hosts[@]}"; do dd if=/dev/zero of="$h.img" bs=1 seek=446 count=64 conv=notrunc status=none; done
sha256sum ./*.img >damaged.sha
undo_files >undo-files.txt
play check-restore mbr-restore.yml --check --diff || fail "the restore in check mode: $(cat check-restore.out)"
expect_status check-restore "$restore" changed
[ "$(grep -c "\.img sector 0 (before)" check-restore.out)" -eq 3 ] || check "check mode shows no diff of sector 0:
$(cat check-restore.out)"
sha256sum -c --quiet damaged.sha || check "the restore in check mode changed an image"
[ "$(undo_files)" = "$(cat undo-files.txt)" ] || check "the restore in check mode kept a journal: $(undo_files)"

journals_before=$(journals)
play restore mbr-restore.yml || fail "the restore: $(cat restore.out)"
expect_status restore "$restore" changed
expect_status restore "$verify" ok
sha256sum -c --quiet images.sha || check "the restore did not bring the images back"
[ "$(journals)" -eq $((journals_before + 3)) ] ||
    check "the restores kept $(($(journals) - journals_before)) journals, not one each"
play restore-again mbr-restore.yml || fail "the second restore: $(cat restore-again.out)"
expect_unchanged restore-again

# A wrong pin: every host fails with Vardock's line and its exit code; nothing is written.
for h in "${hosts[@]}"; do dd if=/dev/zero of="$h.img" bs=1 seek=446 count=64 conv=notrunc status=none; done
sha256sum ./*.img >damaged.sha
undo_files >undo-files.txt
play wrong-pin mbr-restore.yml -e '{"vardock_expect": {"disk-id": "0xdeadbeef"}}' &&
    check "the restore with a wrong pin succeeded"
expect_status wrong-pin "$restore" fatal
for i in 0 1 2; do
    line="vardock: --expect 0=disk-id:0xdeadbeef: disk 0 has disk-id ${ids[i]}"
    grep -F "fatal: [${hosts[i]}]" wrong-pin.out | grep -qF "\"msg\": \"$line\"" ||
        check "${hosts[i]} does not fail with '$line': $(cat wrong-pin.out)"
    grep -F "fatal: [${hosts[i]}]" wrong-pin.out | grep -qF '"rc": 1' || check "${hosts[i]}: not exit code 1"
done
sha256sum -c --quiet damaged.sha || check "the restore with a wrong pin changed an image"
[ "$(undo_files)" = "$(cat undo-files.txt)" ] || check "the restore with a wrong pin kept a journal"

# The module on its own: verification of the damaged MBRs fails with Vardock's exit code 2, and a
# command tail writes once, then finds nothing to change.
# adhoc NAME MODULE-ARGUMENTS: NAME.status holds "host|SUCCESS" (CHANGED, FAILED!) per host.
adhoc() {
    ansible fleet -i inventory.yml -m vardock -a "$2" >"$1.out" 2>&1
    sed -n 's/^\([a-z0-9]*\) | \([A-Z!]*\) .*/\1|\2/p' "$1.out" >"$1.status"
}
expect_adhoc() {
    local h
    for h in "${hosts[@]}"; do grep -qxF "$h|$2" "$1.status" || check "$1: $h is not $2: $(cat "$1.out")"; done
}
adhoc verify-damaged 'disk={{ vardock_disk }} state=verified backup_file={{ vardock_backup_file }}'
expect_adhoc verify-damaged 'FAILED!'
[ "$(grep -c '"msg": "vardock /VFY /DSK:0 /FIL:MBR_BACK ended with exit code 2: the MBR and the backup are not identical"' verify-damaged.out)" -eq 3 ] ||
    check "verification of a damaged MBR: $(cat verify-damaged.out)"
adhoc sector-backup 'disk={{ vardock_disk }} expect={{ vardock_expect }} command="/BCK /DSK:0 /SEC:5"'
expect_adhoc sector-backup CHANGED
adhoc sector-backup-again 'disk={{ vardock_disk }} expect={{ vardock_expect }} command="/BCK /DSK:0 /SEC:5"'
expect_adhoc sector-backup-again SUCCESS
# The module on web1 alone: module_on NAME MODULE-ARGUMENTS; NAME.status holds SUCCESS, CHANGED
# or FAILED!, NAME.out what ansible printed.
module_on() {
    ansible web1 -i inventory.yml -m vardock -a "$2" >"$1.out" 2>&1
    sed -n 's/^web1 | \([A-Z!]*\) .*/\1/p' "$1.out" >"$1.status"
}
calls() { wc -l <vardock.calls; }
# untouched NAME: since snapshot, no image changed, vardock never started and no journal was kept.
snapshot() { sha256sum ./*.img >snapshot.sha; calls >calls.txt; undo_files >undo-files.txt; }
untouched() {
    sha256sum -c --quiet snapshot.sha || check "$1 changed an image"
    [ "$(calls)" = "$(cat calls.txt)" ] || check "$1 ran vardock: $(tail -n +$(($(cat calls.txt) + 1)) vardock.calls)"
    [ "$(undo_files)" = "$(cat undo-files.txt)" ] || check "$1 kept a journal: $(undo_files)"
}

# A backup_file that is the disk, or reaches it, fails every state before vardock runs.
ln -s web1.img disk-link.img
ln web1.img disk-hard-link.img
mkdir -p links && ln -s ../disk-link.img links/MBR_BACK.128
#        backup_file               how the message says it
refusals="$work/web1.img            is the disk
$work/./links/../web1.img           is the disk
$work/disk-link.img                 is the disk, reached through a link
$work/links/MBR_BACK.128            is the disk, reached through a link
$work/disk-hard-link.img            is the disk under another name"
while read -r file how; do
    for state in backed_up verified restored; do
        name="disk-as-backup-$state-$(basename "$file")"
        snapshot
        module_on "$name" "disk=$work/web1.img state=$state backup_file=$file"
        [ "$(cat "$name.status")" = 'FAILED!' ] || check "$name: not refused: $(cat "$name.out")"
        grep -qF "\"msg\": \"backup_file $file $how (disk: $work/web1.img): a backup file is never written over or read from a disk; vardock did not run\"" "$name.out" ||
            check "$name: not the refusal '$how': $(cat "$name.out")"
        untouched "$name"
    done
done <<<"$refusals"
[ "$(readlink disk-link.img)" = web1.img ] || check "the link to the disk was replaced"

# A loop device as the disk: its file is the disk too. (The test's vardock would refuse the
# device anyway, with another line; the module must not get that far.)
if [ "$(id -u)" = 0 ] && cp web2.img loop.img && loop=$(losetup --find --show loop.img 2>/dev/null); then
    trap 'losetup -d "$loop"; rm -rf "$work"' EXIT
    snapshot
    module_on disk-as-backup-loop "disk=$loop state=backed_up backup_file=$work/loop.img"
    [ "$(cat disk-as-backup-loop.status)" = 'FAILED!' ] || check "loop: not refused: $(cat disk-as-backup-loop.out)"
    grep -qF "\"msg\": \"backup_file $work/loop.img is the file behind the loop device that is the disk (disk: $loop)" disk-as-backup-loop.out ||
        check "loop: not the refusal of the loop device's file: $(cat disk-as-backup-loop.out)"
    untouched "the loop device's file as backup_file"
else
    echo "no loop device here (root and losetup needed): the loop device's file is not tried"
fi

# A disk-id pin that YAML read as a number is refused, with the way to quote it; the playbook
# writes nothing on any host.
#       the pin as typed, unquoted
unquoted="12345678
0x11111111
0x0000abcd"
while read -r id; do
    name="unquoted-$id"
    printf 'vardock_expect: {size: 16777216, disk-id: %s}\n' "$id" >"$name.yml"
    sha256sum ./*/backups/MBR_BACK.128 >backups.sha
    snapshot
    play "$name" mbr-backup.yml -e "@$work/$name.yml" && check "$name: the backup with an unquoted disk-id succeeded"
    expect_status "$name" "$backup" fatal
    [ "$(grep -cF 'arrived as a number, not as the text typed (YAML reads 0x12345678 and 305419896 alike); quote it, for example disk-id: \"0x12345678\"' "$name.out")" -eq 3 ] ||
        check "$name: not refused with the quoting message on every host: $(cat "$name.out")"
    sha256sum -c --quiet backups.sha || check "$name changed a backup file"
    untouched "$name"
done <<<"$unquoted"

# A backup file that another user planted, writable by all, in a sticky shared directory: the
# backup replaces it with root's own file, mode 0644, holding vardock's backup, whether the
# planted file held a backup of the disk or not. (Only root can plant another user's file.)
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    mkdir -m 1777 shared reference
    (cd reference && "$vardock" --disk "0=$work/web1.img" -- /BCK /DSK:0 /FIL:MBR_BACK >/dev/null) ||
        fail "vardock made no reference backup"
    #        backup_file        what the planted file holds
    planted="MBR_BACK.128       forged
MBR_BACK.128                    the-backup
web1-mbr.txt                    forged
web1-mbr.txt                    the-backup"
    while read -r file content; do
        name="planted-$file-$content"
        rm -f "shared/$file"
        install -o nobody -g nogroup -m 0666 /dev/null "shared/$file" 2>/dev/null ||
            install -o nobody -m 0666 /dev/null "shared/$file" || fail "no file of nobody"
        if [ "$content" = forged ]; then echo "a forged backup" >"shared/$file"; else cat reference/MBR_BACK.128 >"shared/$file"; fi
        [ "$(stat -c '%U %a' "shared/$file")" = "nobody 666" ] || fail "$name: not planted: $(stat -c '%U %a' "shared/$file")"
        module_on "$name" "disk=$work/web1.img state=backed_up backup_file=$work/shared/$file"
        [ "$(cat "$name.status")" = CHANGED ] || check "$name: not written anew: $(cat "$name.out")"
        [ "$(stat -c '%u:%g %a' "shared/$file")" = "0:0 644" ] ||
            check "$name: the backup file is $(stat -c '%U:%G %a' "shared/$file"), not root's 0644"
        cmp -s reference/MBR_BACK.128 "shared/$file" || check "$name: the file is not vardock's backup"
        [ -z "$(find shared -name '.vardock-*')" ] || check "$name left a temporary file: $(ls -a shared)"
    done <<<"$planted"
else
    echo "not root: no planted file of another user is tried"
fi
finish_checks
