#!/usr/bin/env bash
# Output that cannot be written (a full device) is a failure: the run ends with a non-zero code
# and one line on standard error says why, never a silent 0. The write watch's notices on
# standard error count as output too.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
[ -w /dev/full ] || skip "no /dev/full"
enter_work_dir
truncate -s 1M disk.img
printf '\x55\xaa' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none

failures=0
# name | command words (each run's standard output is /dev/full, its input /dev/null)
while IFS='|' read -r -u 3 name words; do
    set +e
    # shellcheck disable=SC2086
    "$vardock" $words >/dev/full 2>err.txt </dev/null 3<&-
    code=$?
    set -e
    if [ "$code" = 0 ]; then
        echo "FAIL: $name: exit code 0 with its output lost"
        failures=$((failures + 1))
    elif [ "$(cat err.txt)" != "vardock: write error: No space left on device" ]; then
        echo "FAIL: $name: standard error reads: $(cat err.txt)"
        failures=$((failures + 1))
    else
        echo "ok: $name (exit code $code)"
    fi
done 3<<'CASES'
version|--disk 0=disk.img --version
help|--disk 0=disk.img --help
display|--disk 0=disk.img /DSP /DSK:0
command line help|--disk 0=disk.img /?
menus|--disk 0=disk.img
CASES

# A notice of the disk's write watch (here: the primary GPT overwritten) that cannot be written
# to standard error is lost output as well.
if command -v sfdisk >/dev/null; then
    truncate -s 4M gpt.img
    echo 'label: gpt' | sfdisk -q gpt.img
    set +e
    "$vardock" --disk 0=gpt.img /WT0 /DSK:0 >out.txt 2>/dev/full </dev/null
    code=$?
    set -e
    if [ "$code" = 0 ]; then
        echo "FAIL: a lost notice on standard error: exit code 0"
        failures=$((failures + 1))
    else
        echo "ok: a lost notice on standard error (exit code $code)"
    fi
elif [ "${CI:-}" = true ]; then
    echo "FAIL: sfdisk is missing on CI"; failures=$((failures + 1))
else
    echo "skipped: a lost notice on standard error (no sfdisk)"
fi
[ "$failures" = 0 ] || exit 1
