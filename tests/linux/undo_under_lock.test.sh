#!/usr/bin/env bash
# --undo judges the sectors under the disk's lock: another program that holds the lock and
# writes a sector of the run meanwhile (here dd under flock, released only once --undo waits
# for it) is seen, and --undo refuses (exit 2) instead of putting its old bytes over that write.
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../support/script_lib.sh"
require_tools flock sfdisk dd cmp
enter_work_dir vardock-undo-lock
export VARDOCK_UNDO_DIR=$work/undo

truncate -s 8M d.img
printf 'label: dos\n2048,,83\n' | sfdisk -q d.img
"$vardock" --disk 0=d.img /WPE /DSK:0 </dev/null >/dev/null 2>&1 || fail "/WPE"

# A writer that holds the lock until told to write its sector 0 and let go.
flock d.img sh -c ': > locked; while [ ! -e go ]; do sleep 0.05; done; printf OTHER | dd of=d.img bs=1 conv=notrunc status=none' &
writer=$!
trap ': > "$work/go"; kill "$writer" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
until_true 10 test -e locked || fail "the writer did not take the lock"

"$vardock" --disk 0=d.img --undo </dev/null >out 2>err &
undo=$!
# --undo says when it waits for the lock.
until_true 20 grep -q "another program holds the disk's lock" err || fail "--undo never waited for the lock: $(cat err)"
: > go
wait "$writer"
code=0
wait "$undo" || code=$?
[ "$code" -eq 2 ] || check "--undo after another program's write ended with $code, not 2: $(cat out) $(cat err)"
grep -q "written since the run: disk 0 (d.img) sector 0" err || check "no refusal naming sector 0: $(cat err)"
[ "$(head -c 5 d.img | tr -d "\\0")" = OTHER ] || check "the other program's write was lost"

finish_checks
