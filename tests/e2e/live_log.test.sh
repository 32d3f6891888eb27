#!/usr/bin/env bash
# Through a pipe or into a file every line is written as soon as it is complete: a run killed
# in the middle of its work (here by strace, at a sync of the disk or of a staged file) leaves
# a log that holds every line up to that point.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_strace
enter_work_dir

failures=0
# name | system call killed at | its count | the start of the log's last line | command words
while IFS='|' read -r -u 3 name call count last words; do
    truncate -s 0 disk.img; truncate -s 1M disk.img
    printf '\x55\xaa' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none
    rm -f TRACK0.128 .*.vardock-*
    set +e
    # shellcheck disable=SC2086
    strace -o /dev/null -e trace="$call" -e inject="$call:signal=KILL:when=$count" \
        "$vardock" --disk 0=disk.img $words 2>/dev/null </dev/null 3<&- | cat >log.txt
    set -e
    got=$(grep -v '^$' log.txt | tail -1 || true)
    if [ "${got#"$last"}" = "$got" ]; then
        echo "FAIL: $name: the log ends with '$got', expected a line starting '$last'"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
done 3<<'CASES'
backup to a sector, killed after the disk write|fdatasync|1|Target is sector 10|/BCK /DSK:0 /SEC
track 0 image, killed while it is staged|fsync|1|Backup track 0 to file for disk 128 (0) :|/ST0 /DSK:0 /FIL:TRACK0
wiping track 0, killed at its second sector|fdatasync|2|Vardock, version |/WT0 /DSK:0
CASES
[ "$failures" = 0 ] || exit 1
