#!/usr/bin/env bash
# A signal that ends vardock while a backup file or track 0 image is staged under its temporary
# name removes that file first: no .NAME.vardock-XXXXXX outlives the run. strace delivers the
# signal at the moment the staged file is made durable (its fsync).
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_strace
enter_work_dir
truncate -s 1M disk.img
printf '\x55\xaa' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none

failures=0
for signal in TERM INT HUP; do
    for words in "/BCK /DSK:0 /FIL" "/ST0 /DSK:0 /FIL:TRACK0"; do
        set +e
        # shellcheck disable=SC2086
        strace -o /dev/null -e trace=fsync -e inject=fsync:signal=$signal:when=1 \
            "$vardock" --disk 0=disk.img $words >out.txt 2>&1 </dev/null
        code=$?
        set -e
        left=$(find . -name '.*.vardock-*' | tr '\n' ' ')
        if [ "$code" = 0 ]; then
            echo "FAIL: SIG$signal, $words: exit code 0, the signal did not end the run"
            failures=$((failures + 1))
        elif [ -n "$left" ]; then
            echo "FAIL: SIG$signal, $words: left behind: $left"
            failures=$((failures + 1))
        else
            echo "ok: SIG$signal, $words (exit code $code)"
        fi
        rm -f .*.vardock-* MBR_BACK.128 TRACK0.128
    done
done
[ "$failures" = 0 ] || exit 1
