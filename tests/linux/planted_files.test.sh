#!/bin/bash
# In a shared sticky directory (mode 1777) another user plants the backup file that root is
# about to write: world-writable, set-id, or a symbolic link to a file of theirs. Root's
# /BCK /FIL replaces it with a regular file of root's whose mode follows root's umask, so the
# other user can neither rewrite the backup (and have /RST write their boot code) nor run it
# set-id; the link's target stays as it was. Needs root and setpriv; skipped (77) elsewhere.
set -u
vardock=$(realpath "${1:?usage: planted_files.test.sh /path/to/vardock}")
source "$(dirname "$0")/../support/script_lib.sh"
[ "$(id -u)" -eq 0 ] || { echo "needs root to act as two users: skipped"; exit 77; }
require_tools setpriv stat
id nobody >/dev/null 2>&1 || { echo "no user nobody: skipped"; exit 77; }
enter_work_dir
chmod 0711 "$work"
mkdir shared
chmod 1777 shared
truncate -s 1M disk.img
printf '\x55\xaa' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none
cd shared || exit 1

as_other() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- "$@"; }

# plant KIND: the other user's MBR_BACK.128: a file of that mode, or a link to a file of theirs.
plant() {
    rm -f MBR_BACK.128 theirs
    if [ "$1" = link ]; then
        as_other sh -c 'echo their file > theirs && chmod 0666 theirs && ln -s theirs MBR_BACK.128'
    else
        as_other sh -c "echo their backup > MBR_BACK.128 && chmod $1 MBR_BACK.128"
    fi
}

for case in "0666 022 644" "6777 022 644" "6777 077 600" "link 022 644"; do
    read -r kind mask mode <<<"$case"
    plant "$kind" || { check "$kind: the other user cannot plant the file"; continue; }
    out=$( (umask "$mask"; exec "$vardock" --disk 0=../disk.img /BCK /DSK:0 /FIL) </dev/null 2>&1)
    rc=$?
    label="planted $kind, umask $mask"
    if [ "$rc" -ne 0 ]; then
        check "$label: /BCK /FIL ended with $rc: $out"
    elif [ -L MBR_BACK.128 ] || [ ! -f MBR_BACK.128 ]; then
        check "$label: MBR_BACK.128 is not a regular file"
    elif [ "$(stat -c '%u %a' MBR_BACK.128)" != "0 $mode" ]; then
        check "$label: MBR_BACK.128 has owner and mode $(stat -c '%u %a' MBR_BACK.128), expected 0 $mode"
    elif as_other sh -c 'echo rewritten > MBR_BACK.128' 2>/dev/null; then
        check "$label: the other user can still rewrite the backup"
    elif ! grep -q '^Vardock' MBR_BACK.128; then
        check "$label: MBR_BACK.128 is not Vardock's backup"
    elif [ "$kind" = link ] && [ "$(cat theirs)" != "their file" ]; then
        check "$label: the link's target was changed"
    else
        echo "ok: $label: root's file, mode $mode"
    fi
done
finish_checks
