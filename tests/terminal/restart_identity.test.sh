#!/usr/bin/env bash
# A restart of the menus (after a failure and its key) opens the disks again by their paths,
# and keeps only the disks that are still those the run began with: a link re-pointed at another
# image meanwhile leaves the disk absent, so a wipe typed next writes neither image.
set -u
source "$(dirname "$0")/tmux_lib.sh" "$1"
require_tools sfdisk md5sum

for image in a b; do
    truncate -s 8M "$WORK/$image.img"
    printf 'label: dos\nlabel-id: 0x12345678\n2048,,83\n' | sfdisk -q "$WORK/$image.img"
done
ln -s a.img "$WORK/link.img"
printf 'earlier dumps\r\n' >"$WORK/vardock.dmp"
chmod 444 "$WORK/vardock.dmp"
sums_before=$(cd "$WORK" && md5sum a.img b.img)
start_terminal 25
run_vardock --disk 0=link.img --expect 0=disk-id:0x12345678
wait_for_main_menu

# A dump onto the read-only dump file: failure 70, and the restart waits for a key.
dump_onto_read_only_file
ln -sfn b.img "$WORK/link.img"
press q
wait_for_main_menu
answer "/wpe /dsk:0"
wait_for "Could not read/write selected disk (RC=1)"
wait_for "Press a key to return to the menu"
press q
wait_for_main_menu
press_esc
[ "$(cd "$WORK" && md5sum a.img b.img)" = "$sums_before" ] || check "a disk was wiped after the restart: $(cd "$WORK" && md5sum a.img b.img)"
finish_checks
