#!/usr/bin/env bash
# A run-time failure that the system caused keeps its block on standard output, which starts
# on a line of its own, and names the cause on standard error in the Unix form. A recoverable
# one keeps its message lines and exit code and names its cause the same way.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
enter_work_dir
truncate -s 1M disk.img
printf '\x55\xaa' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none

block() {  # the unrecoverable block for a failure number
    printf '%s\n' "Vardock has encountered an unrecoverable error and has aborted" \
        "When asking for support please include the information below" \
        "Check the manual or the helpscreen for contact information" "" "Error details :" "" \
        "Errorcode  : $1"
}

expect_failure_block() {  # name, exit code, expected stdout line before the block, failure number, stderr
    local name=$1 code=$2 before=$3 number=$4 err=$5
    local expected
    expected=$(printf '%s\n' "$before"; block "$number")
    if [ "$code" != 4 ]; then
        check "$name: exit code $code, expected 4"
    elif ! grep -qxF -- "$before" out.txt || [ "$(grep -A7 -xF -- "$before" out.txt | head -8)" != "$expected" ]; then
        check "$name: the block does not follow '$before' on a line of its own: $(cat out.txt)"
    elif [ "$(cat err.txt)" != "$err" ]; then
        check "$name: standard error reads '$(cat err.txt)', expected '$err'"
    else
        echo "ok: $name"
    fi
}

# A directory where the backup file is to be.
mkdir MBR_BACK.128
set +e; "$vardock" --disk 0=disk.img /BCK /DSK:0 /FIL >out.txt 2>err.txt </dev/null; code=$?; set -e
expect_failure_block "directory in place of the backup file" "$code" "Backup MBR to file for disk 128 (0) :" 75 "vardock: MBR_BACK.128: Is a directory"
rmdir MBR_BACK.128

# A file size limit that the staged track 0 image exceeds (SIGXFSZ ignored, so the write
# fails with EFBIG): the failure comes in the middle of the "Saving" line.
set +e
(trap '' XFSZ; ulimit -f 1; exec "$vardock" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0) >out.txt 2>err.txt </dev/null
code=$?
set -e
expect_failure_block "failure in the middle of a line" "$code" "   Saving" 75 "vardock: TRACK0.128: File too large"

# check_recoverable NAME CODE EXPECTED-CODE MESSAGE-LINE STDERR: the trap's message and the
# cause line beside it.
check_recoverable() {
    local name=$1 code=$2 expected_code=$3 line=$4 err=$5
    if [ "$code" != "$expected_code" ]; then
        check "$name: exit code $code, expected $expected_code"
    elif ! grep -A1 -xF '! Error' out.txt | grep -qxF -- "$line"; then
        check "$name: no '$line' after '! Error': $(cat out.txt)"
    elif [ "$(cat err.txt)" != "$err" ]; then
        check "$name: standard error reads '$(cat err.txt)', expected '$err'"
    else
        echo "ok: $name"
    fi
}

# The working directory deleted under the run: the backup file cannot be made.
image=$PWD/disk.img
mkdir gone
set +e
(cd gone && rmdir "$PWD" && exec "$vardock" --disk 0="$image" /BCK /DSK:0 /FIL) >out.txt 2>err.txt </dev/null
code=$?
set -e
check_recoverable "deleted working directory" "$code" 1 "  Bad filename (file not found)" \
    "vardock: MBR_BACK.128: No such file or directory (its directory was deleted)"

# A directory without write permission, as a user whom the permission bits bind (root is not).
mkdir locked
chmod 0555 locked
chmod 0711 "$PWD"
chmod 0644 disk.img
unprivileged=()
if [ "$(id -u)" -eq 0 ]; then
    if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
        unprivileged=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
    else
        echo "skipped: the directory without write permission (no setpriv or no user nobody)"
        unprivileged=(skip)
    fi
fi
if [ "${unprivileged[0]:-}" != skip ]; then
    set +e
    (cd locked && exec "${unprivileged[@]}" "$vardock" --disk 0="$image" /BCK /DSK:0 /FIL) >out.txt 2>err.txt </dev/null
    code=$?
    set -e
    check_recoverable "directory without write permission" "$code" 2 "  (target)file is read-only" \
        "vardock: MBR_BACK.128: Permission denied"
fi

finish_checks
