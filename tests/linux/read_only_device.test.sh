#!/usr/bin/env bash
# A block device that the system keeps read-only (losetup -r) takes no write, in every mode that
# writes: a command, the menus, --repair-gpt and --undo. Each is refused with status 03h and
# one line on standard error naming the cause; its dry run (-n) says and ends exactly as the
# real run does; nothing is written and no journal is kept.
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup sgdisk md5sum

cause="Read-only file system; disk 0 is open only to read"
journals() { find "$VARDOCK_UNDO_DIR" -name '*.undo' 2>/dev/null | sort; }

# A GPT image whose protective MBR a run on its loop device wiped: a repair would write it
# again, and --undo would take the run back.
export VARDOCK_UNDO_DIR=$work/undo
truncate -s 16M disk.img
sgdisk -n 1:1M:+4M disk.img >/dev/null 2>&1 || fail "sgdisk"
make_loop writable disk.img 512
"$vardock" --disk 0="$writable" --force /WPE /DSK:0 </dev/null >/dev/null 2>&1 || true
timeout 10 losetup -d "$writable"
forget_loop "$writable"
[ -n "$(journals)" ] || fail "no journal of the run to take back"
make_loop loop disk.img 512 -r
[ "$(blockdev --getro "$loop")" = 1 ] || skip "losetup -r gives no read-only device here"

# mode NAME STDIN ARGS...: the real run and its dry run on the read-only device.
mode() {
    local name=$1 keys=$2 before journals_before code dry_code
    shift 2
    before=$(md5sum < disk.img)
    journals_before=$(journals)
    code=0
    printf '%b' "$keys" | "$vardock" --disk 0="$loop" "$@" >real.out 2>real.err || code=$?
    dry_code=0
    printf '%b' "$keys" | "$vardock" --disk 0="$loop" -n "$@" >dry.out 2>dry.err || dry_code=$?
    # (The menus end as their last key leaves them; their command's refusal is on the page.)
    [ -n "$keys" ] || [ "$code" -ne 0 ] || check "$name: the real run ended with 0"
    [ "$dry_code" -eq "$code" ] || check "$name: -n ended with $dry_code, the real run with $code"
    cmp -s real.out dry.out || check "$name: -n said otherwise: $(diff real.out dry.out | head -5)"
    grep -qF "$cause" real.err || check "$name: no cause line: $(cat real.err)"
    grep -qF "$cause" dry.err || check "$name: -n has no cause line: $(cat dry.err)"
    [ "$(md5sum < disk.img)" = "$before" ] || check "$name: the device was written"
    [ "$(journals)" = "$journals_before" ] || check "$name: a journal was kept"
}

mode "a command" "" --force /BCK /DSK:0 /SEC:10
mode "the menus" '/bck /dsk:0 /sec:10\r \r' --force
mode "--repair-gpt" "" --repair-gpt 0
mode "--undo" "" --force --undo

finish_checks
