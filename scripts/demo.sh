#!/usr/bin/env bash
# Builds Vardock, makes a demo disk image with a partition table in demo/, backs up its MBR to
# a spare sector of track 0 and to a backup file, verifies both, and lists the backup sectors.
# Only the demo image is ever opened.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in cmake g++; do
  command -v "$tool" > /dev/null || bash scripts/install-deps.sh
done
echo "Configuring the build in build-demo/ ..."
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DVARDOCK_TESTS=OFF > /dev/null
# The compile takes minutes on a small machine: its progress lines show that it moves.
echo "Building vardock (this takes a few minutes) ..."
cmake --build build-demo -j"$(nproc)" --target vardock 2>&1 | grep --line-buffered -E '^\[ *[0-9]+%\]' || true
vardock=$PWD/build-demo/vardock
[ -x "$vardock" ] || { echo "the build did not make $vardock" >&2; exit 1; }
echo "Built $vardock"
echo

mkdir -p demo
cd demo
rm -f disk.img MBR_BACK.128
truncate -s 64M disk.img
# One active FAT16 partition from sector 63 to the end of the 64 MiB image (130992 sectors),
# in front of it 440 bytes of boot-code filler and a disk signature.
{
  head -c 440 /dev/zero | tr '\0' '\220'
  printf '\x78\x56\x34\x12\x00\x00'
  printf '\x80\x01\x01\x00\x06\x0f\x3f\x81\x3f\x00\x00\x00\xb0\xff\x01\x00'
  head -c 48 /dev/zero
  printf '\x55\xaa'
} | dd of=disk.img conv=notrunc status=none

# Each command is shown as it can be typed from the top of the source tree.
run() {
  echo "\$ build-demo/vardock --disk 0=demo/disk.img $*"
  "$vardock" --disk 0=disk.img "$@" || echo "(exit code $?)"
}
run /BCK /DSK:0 /SEC
run /BCK /DSK:0 /FIL
run /VFY /DSK:0 /SEC:10
run /VFY /DSK:0 /FIL:MBR_BACK
run /LST /DSK:0
