#!/bin/bash
# No signal cuts the sector writes of one action apart, and a closed pipe is lost output:
#  - /RT0 whose standard error is a pipe nobody reads (closed before it starts) restores the
#    whole track, then ends non-zero for the lost warning line, where SIGPIPE used to end it
#    between two sector writes;
#  - /ST0 whose reader goes away while the track file is staged leaves no staged file behind
#    and the track file complete;
#  - SIGTERM sent while /WT0 writes takes effect once the whole track is wiped, and the run's
#    journal, all of whose writes were done, is not listed as interrupted.
# The writes are slowed down and watched with strace; every wait is for a condition.
set -u
vardock=${1:?usage: signals.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
require_strace
require_tools python3 mkfifo cmp
enter_work_dir vardock-signals

traced() { grep -qs "^$1(" trace; }
track0() { head -c $((63 * 512)) disk.img; }
no_staged_files() { [ -z "$(find . -name '.TRACK0.*vardock-*')" ]; }

# An 8 MiB image (63 sectors per track) whose table has a partition starting at LBA 32, in
# track 0: writing over its first sector gives a warning on standard error.
make_image() {
    python3 - <<'PY'
with open("disk.img", "wb") as f:
    f.write(bytes([0xEE]) * (8 << 20))
    f.seek(446)
    f.write(bytes.fromhex("00000000830000002000000000100000") + bytes(48) + b"\x55\xaa")
PY
}

# 1. /RT0 with standard error on a pipe whose reader is gone.
make_image
head -c $((63 * 512)) /dev/urandom >TRACK.128
code=$(python3 - "$vardock" --disk 0=disk.img /RT0 /DSK:0 /FIL:TRACK <<'PY'
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
print(subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=w).returncode)
PY
)
[ "$code" = -13 ] && fail "/RT0 was ended by SIGPIPE"
[ "$code" != 0 ] || fail "/RT0 lost its warning line and ended with 0"
cmp -s <(track0) TRACK.128 || fail "/RT0 did not restore the whole track (exit code $code)"

# 2. /ST0 whose reader goes away while the new track file is staged (its fsync held back).
rm -f trace TRACK0.128
mkfifo out
cat out >/dev/null &
reader=$!
strace -o trace -e trace=fsync -e inject=fsync:delay_enter=1000000:when=1 \
    "$vardock" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0 </dev/null >out 2>st0.err &
run=$!
until_true 30 traced fsync || fail "/ST0 never staged its file"
kill "$reader"
wait "$reader" 2>/dev/null
wait "$run"
code=$?
no_staged_files || fail "a staged file is left behind: $(find . -name '.TRACK0.*')"
[ "$code" -ne 141 ] || fail "/ST0 was ended by SIGPIPE"
[ "$code" -ne 0 ] || fail "/ST0 lost its output and ended with 0"
cmp -s <(track0) TRACK0.128 || fail "TRACK0.128 is not the track (exit code $code)"

# 3. SIGTERM while /WT0 writes (each write held back 0.1 s): the whole track is wiped first.
make_image
rm -f trace
export VARDOCK_UNDO_DIR=$work/undo-wt0
strace -o trace -e trace=pwrite64 -e inject=pwrite64:delay_exit=100000 \
    "$vardock" --disk 0=disk.img /WT0 /DSK:0 </dev/null >wt0.out 2>wt0.err &
tracer=$!
until_true 30 traced pwrite64 || fail "/WT0 never wrote"
pid=$(cat "/proc/$tracer/task/$tracer/children")
[ -n "$pid" ] || fail "no Vardock under strace"
kill -TERM "$pid"
wait "$tracer"
code=$?
[ "$code" -eq 143 ] || fail "/WT0 ended with $code after SIGTERM, not by the signal"
cmp -s <(track0) <(head -c $((63 * 512)) /dev/zero) ||
    fail "SIGTERM cut /WT0 short: $(grep -c '^pwrite64(' trace) sectors written"
cmp -s <(tail -c +$((63 * 512 + 1)) disk.img) <(head -c $(((8 << 20) - 63 * 512)) /dev/zero | tr '\0' '\356') ||
    fail "/WT0 wrote past track 0"
"$vardock" --disk 0=disk.img --undo-list >list.txt 2>&1 || fail "--undo-list: $(cat list.txt)"
grep -q '  63 sectors  applies  disks 0=disk.img  vardock --disk 0=disk.img /WT0 /DSK:0$' list.txt ||
    fail "the journal of the wipe that SIGTERM waited for is not listed as a whole run: $(cat list.txt)"
echo "ok"
