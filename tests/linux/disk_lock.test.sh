#!/bin/bash
# The BSD lock of a disk: a command that writes takes it before it reads what it rewrites and
# gives it back when it ends; a lock held elsewhere is waited for (said once), taken when it is
# released in time, else the disk is not written (status 03h) with one line naming it. A
# command that only reads takes no lock and never waits; nothing is held while the menus wait
# for a key or a >command runs; a partition bound directly locks its whole disk; --read-only
# takes no lock. Loop devices as root; skipped (77) where they cannot be made.
set -u
vardock=${1:?usage: disk_lock.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup mkfifo

locked() { ! flock -n -s "$1" true; }
# hold_lock DEVICE SECONDS: another program holds the lock of DEVICE from now on.
hold_lock() {
    start_holder flock "$1" sleep "$2"
    until_true 10 locked "$1" || fail "flock did not take the lock of $1"
}

truncate -s 8M disk.img
printf '\x55\xAA' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none
make_loop loop disk.img 512
waiting="vardock: $loop: another program holds the disk's lock; waiting up to 10 seconds"
refused="vardock: $loop: the disk is still locked by another program; it is not written"
sector10() { dd if="$loop" bs=512 skip=9 count=1 status=none | md5sum; }

# Menu mode with input that has not ended yet: the state of the lock meanwhile.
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
        if locked "$loop"; then state=locked; break; fi
        [ "$mode" = free ] && [ "$i" -ge 10 ] && break
        sleep 0.1
    done
    exec 3>&-
    timeout 20 tail --pid="$pid" -f /dev/null
    echo "$state"
}

# The menus hold nothing while they wait for keys, not even after a command that wrote.
unlocked() { flock -n -s "$1" true; }
backup_written() { [ "$(sector10)" != "$before" ]; }
menu_frees_lock() {
    local pid state=locked
    rm -f keys
    mkfifo keys
    "$vardock" "$@" <keys >/dev/null 2>&1 &
    pid=$!
    exec 3>keys
    printf '/bck /dsk:0 /sec:10\r' >&3
    # The command is done once its backup is on the disk; the menu then waits for a key.
    if ! until_true 20 backup_written; then
        state="not run"
    elif until_true 5 unlocked "$loop" && kill -0 "$pid" 2>/dev/null; then
        state=free
    fi
    exec 3>&-
    timeout 20 tail --pid="$pid" -f /dev/null
    echo "$state"
}
dd if=/dev/zero of="$loop" bs=512 seek=9 count=1 conv=notrunc status=none
before=$(sector10)
state=$(menu_frees_lock --disk 0="$loop")
[ "$state" = free ] || fail "after /BCK the menu's wait for a key finds the lock of $loop $state"

# A >command typed at the menu can take the lock, after a command that wrote.
rm -f took-lock
out=$(printf '/bck /dsk:0 /sec:10\r \r>flock -n %s touch took-lock\r \r' "$loop" |
    timeout 60 "$vardock" --disk 0="$loop" 2>err)
[ -e took-lock ] || fail "flock -n from a >command failed: the menus hold the lock of $loop ($(cat err))"

# While another program holds the lock, a command that only reads neither waits nor says so
# (a wait always says so first, so a silent standard error is the proof; a clock would only
# measure the machine's load).
hold_lock "$loop" 60
for command in "/dsp /dsk:0" "/vfy /dsk:0 /sec:10" "/lst /dsk:0" "/chk /dsk:0" "/st0 /dsk:0 /fil:track" \
    "/vt0 /dsk:0 /fil:track" "/dmp /dsk:0" "/dt0 /dsk:0" "/new /dsk:0 /fil:blank" "/bck /dsk:0 /fil"; do
    out=$(timeout 60 "$vardock" --disk 0="$loop" $command </dev/null 2>err)
    [ ! -s err ] || fail "$command on a locked disk: $(cat err)"
done
kill -- "-$holder"
wait "$holder" 2>/dev/null

# A partition bound directly is written under the lock of its whole disk.
printf 'label: dos\n2048,4096,83\n' | sfdisk -q "$loop" >/dev/null 2>&1 || fail "sfdisk cannot write the table"
timeout 10 partx -a "$loop" 2>/dev/null
if [ -n "$(kernel_partitions "$loop")" ]; then
    part=$(partition_node "$loop" 1)
    hold_lock "$loop" 3
    out=$(timeout 60 "$vardock" --disk 0="$part" /bck /dsk:0 /sec:10 </dev/null 2>err)
    rc=$?
    [ "$rc" -eq 0 ] || fail "/BCK on $part ended with $rc: $out $(cat err)"
    [ "$(cat err)" = "vardock: $loop: another program holds the disk's lock; waiting up to 10 seconds" ] ||
        fail "writing $part did not wait for the lock of $loop: $(cat err)"
    wait "$holder"
    timeout 10 partx -d "$loop" 2>/dev/null
else
    echo "the kernel takes no partitions of $loop: the partition binding is not tried"
fi
[ "$(locked_while_running free --read-only --disk 0="$loop")" = free ] ||
    fail "a --read-only run holds the lock of $loop"

# A lock released after 3 seconds is waited for, then the write goes through.
hold_lock "$loop" 3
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
hold_lock "$loop" 60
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
