#!/usr/bin/env bash
# A refusal whose cause the specified lines do not name adds one line on standard error that
# names it and the way on; standard output and the exit code stay as specified:
# - a disk that is not bound;
# - a disk that could not be opened, or only to read, with the system's reason (as a user whom
#   the permission bits bind; root is not);
# - an attribute change on a partition type it does not know.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools sfdisk
enter_work_dir
truncate -s 16M disk.img
printf 'label: dos\n2048,8192,83\n' | sfdisk -q disk.img
banner="Vardock, version $("$vardock" --version | head -1 | sed 's/^vardock //'). (c) 2002-2026 the Vardock developers"

# expect NAME EXIT-CODE STDERR STDOUT-LINE... : the run's code, its standard error exactly and
# its standard output exactly (the blank line and the banner first).
expect() {
    local name=$1 code=$2 err=$3
    shift 3
    local out
    out=$(printf '%s\n' "" "$banner" "$@")
    if [ "$got_code" != "$code" ]; then
        check "$name: exit code $got_code, expected $code"
    elif [ "$(cat err.txt)" != "$err" ]; then
        check "$name: standard error reads '$(cat err.txt)', expected '$err'"
    elif [ "$(cat out.txt)" != "$out" ]; then
        check "$name: standard output differs: $(diff <(echo "$out") out.txt)"
    else
        echo "ok: $name"
    fi
}

run() {
    set +e
    "$@" >out.txt 2>err.txt </dev/null
    got_code=$?
    set -e
}

run "$vardock" --disk 0=disk.img /DSP /DSK:1
expect "a disk that is not bound" 2 "vardock: disk 1 is not bound; --disk 1=PATH binds it" \
    "Dump MBR for disk 129 (1) :" "-! Could not read/write selected disk (RC=1)" "press a key" "End" \
    "- Exit errorlevel is 2"

# Told once, however often the disk is asked.
run "$vardock" --disk 0=disk.img /LST /DSK:2
[ "$(cat err.txt)" = "vardock: disk 2 is not bound; --disk 2=PATH binds it" ] ||
    check "the cause of nine failed reads is not told once: $(cat err.txt)"

run "$vardock" --disk 0=disk.img /PTM:A1 /DSK:0
expect "an attribute change on a type it does not know" 2 \
    "vardock: entry 1 is of type 83h, which attribute changes do not know (they know 01h-1Fh); the partition-table editor sets its boot indicator and type" \
    "Change Part. Att. in MBR for disk 128 (0) :" \
    "- Entry 1 contains an unknown partition type, no attribute changed" \
    "Att. change finished in MBR for disk 128 (0)" "End" "- Exit errorlevel is 2"

# The disk as a user whom the permission bits bind: not open at all, or open only to read.
unprivileged=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 ||
        { echo "skipped: the disks without permission (no setpriv or no user nobody)"; finish_checks; }
    unprivileged=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi
chmod 0755 "$work"
chmod 0600 disk.img
run "${unprivileged[@]}" "$vardock" --disk 0=disk.img /DSP /DSK:0
expect "a disk that cannot be opened" 2 \
    "vardock: disk.img: Permission denied; disk 0 is not open (root may open it)" \
    "Dump MBR for disk 128 (0) :" "-! Could not read/write selected disk (RC=1)" "press a key" "End" \
    "- Exit errorlevel is 2"
chmod 0644 disk.img
run "${unprivileged[@]}" "$vardock" --no-undo --disk 0=disk.img /BPT /DSK:0
expect "a disk open only to read" 3 \
    "vardock: disk.img: Permission denied; disk 0 is open only to read (root may write it)" \
    "Blank Partition Table in MBR for disk 128 (0) :" "-! Could not read/write selected disk (RC=3)" \
    "End" "- Exit errorlevel is 3"
finish_checks
