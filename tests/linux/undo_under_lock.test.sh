#!/usr/bin/env bash
# --undo judges the sectors under the disk's lock: another program that holds the lock and
# writes a sector of the run meanwhile (here dd under flock, released only once --undo waits
# for it) is seen, and --undo refuses (exit 2) instead of putting its old bytes over that write.
# A write that never had the lock (held elsewhere past the 10 s it waits) keeps no journal, so
# --undo then takes back the run before it.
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
trap ': > "$work/go" 2>/dev/null; kill "$writer" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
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

# A run that wrote, then one that waits for a lock it never gets.
"$vardock" --disk 0=d.img /BCK /DSK:0 /SEC:10 </dev/null >/dev/null 2>&1 || fail "/BCK"
journals() { find "$VARDOCK_UNDO_DIR" -name '*.undo' | sort; }
before=$(journals)
rm -f locked go
flock d.img sh -c ': > locked; while [ ! -e go ]; do sleep 0.05; done' &
writer=$!
until_true 10 test -e locked || fail "the holder did not take the lock"
code=0
"$vardock" --disk 0=d.img /WPE /DSK:0 </dev/null >out 2>err || code=$?
: > go
wait "$writer"
[ "$code" -eq 3 ] || check "a write without the lock ended with $code, not 3"
grep -q "still locked by another program" err || check "no cause line for the lock: $(cat err)"
[ "$(journals)" = "$before" ] || check "the refused write kept a journal: $(journals)"
code=0
"$vardock" --disk 0=d.img --undo </dev/null >out 2>err || code=$?
[ "$code" -eq 0 ] || check "--undo of the run before ended with $code: $(cat err)"
grep -q "/BCK /DSK:0 /SEC:10): 1 sector put back" out || check "--undo took back another run: $(cat out)"

finish_checks
