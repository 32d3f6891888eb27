#!/bin/bash
# A mount point is outside text: one whose name holds an escape sequence and a carriage return
# (a medium's label becomes such a name under udisks) is read whole from
# /proc/self/mountinfo and printed in the in-use warning with those bytes as \xHH, so nothing
# reaches the terminal that it would act on. Loop devices as root; skipped (77) where they
# cannot be made or ext4 cannot be mounted.
set -u
vardock=${1:?usage: mount_point_text.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup mkfs.ext4 mount umount mknod

truncate -s 16M disk.img
make_loop loop disk.img 512
printf 'label: dos\n2048,8192,83\n' | sfdisk -q "$loop" >/dev/null 2>&1 || fail "sfdisk cannot write the table to $loop"
timeout 10 partx -a "$loop" 2>/dev/null
node=$(partition_node "$loop" 1)
mkfs.ext4 -q -F "$node" >/dev/null 2>&1 || skip "mkfs.ext4 fails on $node"
mount_point=$work/$'label\e[31m\rx'
mkdir "$mount_point"
mount "$node" "$mount_point" 2>/dev/null || skip "ext4 cannot be mounted here"
loop_mounts+=("$mount_point")

out=$(timeout 60 "$vardock" --disk 0="$loop" /bck /dsk:0 /sec:10 </dev/null 2>err) || fail "/BCK: $out $(cat err)"
expected="vardock: $loop: warning: partition 1 is mounted on $work/label\\x1b[31m\\x0dx; the disk is written while in use"
[ "$(grep -cxF -- "$expected" err)" -eq 1 ] || fail "the warning does not name the whole mount point, escaped:
$(od -c err | head -20)"
LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' err && fail "a control byte reached standard error: $(od -c err | head -20)"
echo "ok"
