#!/usr/bin/env bash
# The undo on a loop device: the kernel's partitions follow the table it puts back, a loop
# device bound to another image in its place is refused, and so is the same device number bound
# again to a new file of the same name; --undo-list knows the bound device. Root only (skipped
# elsewhere).
set -uo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup
export VARDOCK_UNDO_DIR=$work/undo

truncate -s 64M disk.img
printf 'label: dos\n2048,32768,83\n,,83\n' | sfdisk -q disk.img || fail "sfdisk"
cp disk.img other.img
make_loop loop disk.img 512
timeout 10 partx -a "$loop" 2>/dev/null
[ -n "$(kernel_partitions "$loop")" ] || skip "the kernel takes no partitions of $loop (partx -a)"
before=$(kernel_partitions "$loop")
[ "$(echo "$before" | wc -l)" -eq 2 ] || fail "the kernel does not show two partitions: $before"
cp disk.img before.img

"$vardock" --disk 0="$loop" /WPE /DSK:0 > /dev/null || fail "the wipe"
[ -z "$(kernel_partitions "$loop")" ] || fail "partitions left after the wipe: $(kernel_partitions "$loop")"

# Another image on a loop device in the disk's place is not the disk the run wrote.
make_loop other other.img 512
"$vardock" --disk 0="$other" --undo > /dev/null 2> err.txt
code=$?
[ $code -eq 1 ] || fail "undo on another loop device: exit code $code, not 1"
grep -q 'is not the disk that the run wrote' err.txt || fail "no line on the other device: $(cat err.txt)"

"$vardock" --disk 0="$loop" --undo > /dev/null 2> err.txt || fail "the undo: $(cat err.txt)"
[ "$(kernel_partitions "$loop")" = "$before" ] || fail "after the undo the kernel shows
$(kernel_partitions "$loop")
not
$before"
expect_kernel_matches_table "$loop" "after the undo"
cmp -s <(head -c 512 "$loop") <(head -c 512 before.img) || fail "the MBR is not as before"
echo "ok: the partitions followed the undo on $loop"

# --undo-list knows a journal of a bound loop device.
"$vardock" --disk 0="$loop" /WPE /DSK:0 >/dev/null || fail "the second wipe"
list=$("$vardock" --disk 0="$loop" --undo-list) || fail "--undo-list"
head -1 <<<"$list" | grep -q "  applies  " || fail "--undo-list of the bound loop device: $list"

# The same loop device number bound to a different file with the same name is another disk,
# with or without --force: nothing is written to the new file.
number=$loop
timeout 10 partx -d "$loop" 2>/dev/null
timeout 10 losetup -d "$loop" || fail "cannot detach $loop"
# The number is free now, and may be another test's before it is bound again: it is the
# cleanup's only once this test holds it again.
forget_loop "$loop"
mv disk.img first.img
truncate -s 64M disk.img
timeout 20 losetup "$number" disk.img 2>/dev/null || skip "cannot bind $number again"
loop_devices+=("$number")
fresh=$(sha256sum <disk.img)
for option in "" --force; do
    # shellcheck disable=SC2086
    "$vardock" $option --disk 0="$number" --undo >/dev/null 2>err.txt
    code=$?
    [ $code -eq 1 ] || fail "undo ${option:-without --force} on $number bound to another file: exit code $code, not 1: $(cat err.txt)"
    grep -q 'a loop device of a different file' err.txt || fail "no line naming the other file: $(cat err.txt)"
    [ "$(sha256sum <disk.img)" = "$fresh" ] || fail "the new file was written"
done
echo "ok: a loop device bound again to another file is another disk"

# A journal of a run through a loop device of a file, taken back with that file bound itself:
# the loop device showed the file sector for sector, so it is the same disk.
wiped=$(sha256sum <first.img)
"$vardock" --disk 0=first.img --undo >out.txt 2>err.txt || fail "--undo with the loop device's file bound: $(cat err.txt)"
grep -q ": 1 sector put back" out.txt || fail "the run through the loop device was not taken back: $(cat out.txt)"
[ "$(sha256sum <first.img)" != "$wiped" ] || fail "the file was not written"
echo "ok: a run through a loop device is taken back with its file bound"
