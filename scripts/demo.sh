#!/usr/bin/env bash
# A guided tour to retype: builds Vardock in build-demo/, then makes a demo disk image in demo/,
# backs up its MBR to a spare sector of track 0 and to a backup file, verifies both, hides its
# partition and takes that back with the undo journal. Every command is printed as a user types
# it from the top of the source tree ("$ ..."), and run exactly so; "#" lines say what comes.
# Only the demo image is ever opened, and everything the runs write (the backup file, the undo
# journals) goes into demo/, nothing into the home directory.
# Usage: bash scripts/demo.sh [--built]   (--built: use build-demo/vardock as it is, build nothing)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_progress.sh

if [ "${1:-}" != --built ]; then
  for tool in cmake g++; do
    command -v "$tool" > /dev/null || bash scripts/install-deps.sh
  done
  echo "Configuring the build in build-demo/ ..."
  cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DVARDOCK_TESTS=OFF > /dev/null
  echo "Building vardock (this takes a few minutes) ..."
  build_with_progress build-demo -j"$(nproc)" --target vardock
fi
[ -x build-demo/vardock ] || { echo "there is no build-demo/vardock" >&2; exit 1; }
echo "Built build-demo/vardock"
echo

# say TEXT: a line on what comes. run COMMAND: the command as typed, then its run; a run that
# ends with another exit code than 0 says which.
say() { echo "# $*"; }
run() {
  echo "\$ $1"
  eval "$1" || echo "(exit code $?)"
}

say "To do the same yourself, type the lines that begin with \$ from the top of the source tree."
say "A 64 MiB disk image with one active FAT16 partition from sector 63 to its end, and a disk signature:"
run "rm -rf demo"
run "mkdir demo"
run "truncate -s 64M demo/disk.img"
run "printf '\\x78\\x56\\x34\\x12' | dd of=demo/disk.img bs=1 seek=440 conv=notrunc status=none"
run "printf '\\x80\\x01\\x01\\x00\\x06\\x0f\\x3f\\x81\\x3f\\x00\\x00\\x00\\xb0\\xff\\x01\\x00' | dd of=demo/disk.img bs=1 seek=446 conv=notrunc status=none"
run "printf '\\x55\\xaa' | dd of=demo/disk.img bs=1 seek=510 conv=notrunc status=none"
say "Vardock keeps its backup files in the current directory, and a journal of every run that"
say "writes a disk in \$VARDOCK_UNDO_DIR: both go into demo/."
run "cd demo"
run "export VARDOCK_UNDO_DIR=\"\$PWD/undo\""
say "Back up the MBR of disk 0 (BIOS drive 128) to a free spare sector of track 0, then to the file MBR_BACK.128:"
run "../build-demo/vardock --disk 0=disk.img /BCK /DSK:0 /SEC"
run "../build-demo/vardock --disk 0=disk.img /BCK /DSK:0 /FIL"
say "Compare the MBR with both backups, and list the backup sectors:"
run "../build-demo/vardock --disk 0=disk.img /VFY /DSK:0 /SEC:10"
run "../build-demo/vardock --disk 0=disk.img /VFY /DSK:0 /FIL:MBR_BACK"
run "../build-demo/vardock --disk 0=disk.img /LST /DSK:0"
say "Hide partition 1 (no question is asked); the MBR now differs from its backup (exit code 2):"
run "../build-demo/vardock --disk 0=disk.img /PTM:H1 /DSK:0"
run "../build-demo/vardock --disk 0=disk.img /VFY /DSK:0 /FIL:MBR_BACK"
say "The runs that wrote the disk left their journals in demo/undo, newest first:"
run "../build-demo/vardock --disk 0=disk.img --undo-list"
say "Take back the newest of them, the hiding of partition 1:"
run "../build-demo/vardock --disk 0=disk.img --undo"
say "Partition 1 is visible and active again. The journals of this tour, the undo's own among them"
say "(another --undo would hide the partition again), are in demo/undo; nothing went to your home."
