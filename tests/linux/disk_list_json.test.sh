#!/bin/bash
# vardock --list names where a partition of a disk is mounted, and the loop device's backing
# file, also in --json, where a mount point with a quote, a backslash and a line feed in its
# name is still valid JSON and reads back as it is; the text shows the line feed escaped. Both
# documents, the listing's and a command's on the device, fit the published schema.
# Loop devices as root.
set -u
vardock=$(realpath "${1:?usage: disk_list_json.test.sh /path/to/vardock}")
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup mkfs.ext2 mount umount python3
require_jsonschema

truncate -s 16M disk.img
printf 'label: dos\n2048,,83\n' | sfdisk -q disk.img || fail "sfdisk"
make_loop loop disk.img 512
timeout 10 partx -a "$loop" 2>/dev/null
[ -n "$(kernel_partitions "$loop")" ] || skip "the kernel takes no partitions of $loop (partx -a)"
partition=$(partition_node "$loop" 1)
mkfs.ext2 -q "$partition" || fail "mkfs.ext2"
mountpoint=$work/$'mnt "q" back\\slash\nline'
mkdir "$mountpoint"
mount "$partition" "$mountpoint" || skip "cannot mount here"
loop_mounts+=("$mountpoint")

out=$("$vardock" --disk 0="$loop" --list) || fail "--list failed"
# The text shows the line feed as \x0a, so that one disk stays one line.
shown=$work/'mnt "q" back\slash\x0aline'
case "$out" in
*"table dos"*"in use, /dev/${loop#/dev/}p1 mounted on $shown, backing file $(pwd -P)/disk.img"*) ;;
*) fail "--list shows: $out" ;;
esac
"$vardock" --disk 0="$loop" --list --json >out.json || fail "--list --json failed"
python3 - out.json "$mountpoint" "/dev/${loop#/dev/}p1" "$(pwd -P)/disk.img" <<'PY' || fail "JSON: $(cat out.json)"
import json, sys
disk = json.load(open(sys.argv[1]))["disks"][0]
assert disk["mounts"] == [{"device": sys.argv[3], "mountpoint": sys.argv[2]}], disk["mounts"]
assert disk["in-use"] is True and disk["pttype"] == "dos" and disk["type"] == "disk", disk
assert disk["back-file"] == sys.argv[4], disk["back-file"]
PY
json_fits_schema out.json || fail "the listing does not fit the schema"
# A command's document names the device as the disk's identity.
"$vardock" --disk 0="$loop" --json /LST /DSK:0 >command.json || fail "--json /LST failed"
json_fits_schema command.json || fail "the command's document does not fit the schema"
python3 - command.json "$loop" <<'PY' || fail "JSON: $(cat command.json)"
import json, sys
disk = json.load(open(sys.argv[1]))["disks"][0]
assert disk["identity"]["path"] == sys.argv[2] and disk["identity"]["size"] == 16 << 20, disk
assert disk["results"] == {"done": True, "backup-sectors": []}, disk
PY
echo "ok"
