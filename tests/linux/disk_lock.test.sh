#!/bin/bash
# The BSD lock of a whole-disk block device: while Vardock may write the disk, another
# program's shared lock fails; a lock held elsewhere is waited for (said once), taken when it
# is released in time, else the disk is not written (status 03h) with one line naming it.
# --read-only takes no lock. Loop devices as root; skipped (77) where they cannot be made.
set -u
vardock=${1:?usage: disk_lock.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup mkfifo

truncate -s 8M disk.img
printf '\x55\xAA' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none
make_loop loop disk.img 512
waiting="vardock: $loop: another program holds the disk's lock; waiting up to 10 seconds"
refused="vardock: $loop: the disk is still locked by another program; it is not written"
sector10() { dd if="$loop" bs=512 skip=9 count=1 status=none | md5sum; }

# Menu mode keeps the disk open until its input ends: the lock is held all that time.
locked_while_running() {
    local mode=$1 pid state i
    shift
    rm -f keys
    mkfifo keys
    "$vardock" "$@" <keys >/dev/null 2>&1 &
    pid=$!
    exec 3>keys
    state=free
    for i in $(seq 50); do
        if ! flock -n -s "$loop" true; then state=locked; break; fi
        [ "$mode" = free ] && [ "$i" -ge 10 ] && break
        sleep 0.1
    done
    exec 3>&-
    timeout 20 tail --pid="$pid" -f /dev/null
    echo "$state"
}
[ "$(locked_while_running locked --disk 0="$loop")" = locked ] ||
    fail "flock -n -s succeeded while Vardock could write $loop"
[ "$(locked_while_running free --read-only --disk 0="$loop")" = free ] ||
    fail "a --read-only run holds the lock of $loop"

# A lock released after 3 seconds is waited for, then the write goes through.
start_holder flock "$loop" sleep 3
sleep 0.5
before=$(sector10)
started=$SECONDS
out=$(timeout 60 "$vardock" --disk 0="$loop" /bck /dsk:0 /sec:10 </dev/null 2>err)
rc=$?
[ "$rc" -eq 0 ] || fail "/BCK after a short lock ended with $rc: $out $(cat err)"
[ $((SECONDS - started)) -ge 2 ] || fail "Vardock did not wait for the lock"
[ "$(grep -cxF "$waiting" err)" -eq 1 ] || fail "the wait is not said once: $(cat err)"
grep -qF "$refused" err && fail "a lock released in time was reported: $(cat err)"
[ "$(sector10)" != "$before" ] || fail "the backup was not written after the lock came free"
wait "$holder"

# A lock held for longer: after 10 seconds the disk is not written.
start_holder flock "$loop" sleep 60
sleep 0.5
before=$(sector10)
mbr_before=$(dd if="$loop" bs=512 count=1 status=none | md5sum)
started=$SECONDS
out=$(timeout 60 "$vardock" --disk 0="$loop" /wpe /dsk:0 </dev/null 2>err)
rc=$?
elapsed=$((SECONDS - started))
[ "$rc" -ne 0 ] || fail "a write to a locked disk succeeded: $out"
grep -qF "RC=3)" <<<"$out" || fail "no write-protected status (RC=3) shown: $out"
[ "$elapsed" -ge 9 ] && [ "$elapsed" -le 30 ] || fail "Vardock waited $elapsed seconds, not 10"
[ "$(grep -cxF "$waiting" err)" -eq 1 ] || fail "the wait is not said once: $(cat err)"
[ "$(grep -cxF "$refused" err)" -eq 1 ] || fail "the locked disk is not reported in one line: $(cat err)"
[ "$(wc -l <err)" -eq 2 ] || fail "more on standard error than the two lock lines: $(cat err)"
[ "$(dd if="$loop" bs=512 count=1 status=none | md5sum)" = "$mbr_before" ] || fail "the locked disk was written"
echo "ok"
