#!/usr/bin/env bash
# The machine's disks are found and opened only once the command line has been accepted:
# -h, -V, --version and every rejected option open no disk and do not even look for one.
# Each run is fenced in as well: in a private mount namespace whose /sys/block is empty, a
# run that went looking would find no disk to open.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_strace
require_tools unshare
enter_work_dir
unshare --mount --propagation private true 2>/dev/null ||
    { echo "no private mount namespace here: skipped"; exit 77; }

failures=0
# expected exit code | words
while IFS='|' read -r -u 3 code words; do
    rm -f trace.txt
    set +e
    # shellcheck disable=SC2086
    unshare --mount --propagation private sh -c 'mount -t tmpfs none /sys/block && exec "$@"' fence \
        strace -f -o trace.txt -e trace=%file \
        "$vardock" $words >out.txt 2>err.txt </dev/null
    got=$?
    set -e
    looked=$(grep -E '"/(dev/[^n]|dev/n[^u]|sys/block)' trace.txt | grep -v '"/dev/null"' || true)
    if [ ! -s trace.txt ]; then
        echo "FAIL: vardock $words: no trace (exit code $got): $(cat err.txt)"; failures=$((failures + 1))
    elif [ "$got" != "$code" ]; then
        echo "FAIL: vardock $words: exit code $got, expected $code"; failures=$((failures + 1))
    elif [ -n "$looked" ]; then
        echo "FAIL: vardock $words looked for disks: $(echo "$looked" | head -3)"; failures=$((failures + 1))
    elif [ "$code" = 1 ] && [ "$(wc -l <err.txt)" != 1 ]; then
        echo "FAIL: vardock $words: expected one line on standard error, got: $(cat err.txt)"; failures=$((failures + 1))
    else
        echo "ok: vardock $words"
    fi
done 3<<'CASES'
1|-x
1|-x /DSP /DSK:0
1|--frobnicate
1|-rq
1|--color=sometimes
0|-h
0|--help
0|-V
0|--version
CASES
[ "$failures" = 0 ] || exit 1
echo "PASS"
