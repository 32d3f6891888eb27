#!/bin/bash
# An image file is locked like a disk: two runs that change one image one after the other keep
# both changes. The first run is held back (strace) after reading the MBR and before writing
# it; the second waits for its lock, says so once, then reads the MBR the first run wrote.
set -u
vardock=${1:?usage: image_lock.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
require_strace
require_tools flock python3
enter_work_dir vardock-image-lock

type_byte() { od -An -tx1 -j"$1" -N1 disk.img | tr -d ' '; }

# Two visible partitions (type 07h) in entries 1 and 2.
python3 - <<'PY'
with open("disk.img", "wb") as f:
    f.truncate(4 << 20)
    f.seek(446)
    f.write(bytes.fromhex("00202100073f0a00" "0008000000200000") +
            bytes.fromhex("00202100073f0a00" "0028000000200000") + bytes(32) + b"\x55\xaa")
PY

strace -o trace -e trace=pwrite64 -e inject=pwrite64:delay_enter=2000000 \
    "$vardock" --disk 0=disk.img /PTM:H1 /DSK:0 </dev/null >first.out 2>first.err &
first=$!
until_true 30 grep -qs '^pwrite64(' trace || fail "the first run never came to its write"
flock -n disk.img true && fail "the image is not locked while the first run changes it"
timeout 30 "$vardock" --disk 0=disk.img /PTM:H2 /DSK:0 </dev/null >second.out 2>second.err
second_rc=$?
wait "$first"
first_rc=$?
[ "$first_rc" -eq 0 ] || fail "the first run ended with $first_rc: $(cat first.out first.err)"
[ "$second_rc" -eq 0 ] || fail "the second run ended with $second_rc: $(cat second.out second.err)"
[ "$(cat second.err)" = "vardock: disk.img: another program holds the disk's lock; waiting up to 10 seconds" ] ||
    fail "the second run did not say once that it waits: $(cat second.err)"
[ "$(type_byte 450)" = 17 ] || fail "partition 1 is of type $(type_byte 450), not hidden (17): the first change was lost"
[ "$(type_byte 466)" = 17 ] || fail "partition 2 is of type $(type_byte 466), not hidden (17): the second change was lost"
echo "ok"
