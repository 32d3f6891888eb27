#!/usr/bin/env bash
# Vardock against what a user would type instead, with the same durability, side by side:
#   BCK to a file     vs  dd of sector 1 to a temporary file with conv=fsync, mv over the old
#                         file and sync of the directory (Vardock replaces its files atomically)
#   VFY of a file     vs  cmp of sector 1 with a raw copy
#   ST0 (63 sectors)  vs  the same as BCK with 63 sectors
#   VT0 (63 sectors)  vs  cmp of 63 sectors with an image file
#   DMP               vs  xxd of sector 1 appended to a file, and sync of the file
#   DSP's table       vs  sfdisk --dump
# For each: the median wall time of alternating runs, the instructions of one run
# (valgrind --tool=callgrind) and the median peak memory (GNU time). Builds a static release of
# vardock first. Usage: bash bench/run.sh [runs]   (needs valgrind, time, xxd, sfdisk)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100}
root=$PWD

for tool in valgrind xxd sfdisk; do
  command -v "$tool" > /dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
[ -n "${EPOCHREALTIME:-}" ] || { echo "bash 5 or later is needed" >&2; exit 1; }

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARDOCK_TESTS=OFF -DVARDOCK_STATIC=ON > /dev/null
cmake --build build-bench -j"$(nproc)" --target vardock > /dev/null
vardock=$root/build-bench/vardock

work=$(mktemp -d "${TMPDIR:-/tmp}/vardock-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
truncate -s 64M disk.img
printf 'label: dos\n2048,32768,c,*\n,,83\n' | sfdisk -q disk.img > /dev/null
head -c $((62 * 512)) /dev/urandom | dd of=disk.img bs=512 seek=1 conv=notrunc status=none
dd if=disk.img of=mbr.bin bs=512 count=1 status=none
dd if=disk.img of=track.bin bs=512 count=63 status=none
"$vardock" --disk 0=disk.img /BCK /DSK:0 /FIL > /dev/null
"$vardock" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0 > /dev/null

names=(bck vfy st0 vt0 dmp dsp)
declare -A title vcmd pcmd peer
title[bck]="BCK to a file";        peer[bck]="dd conv=fsync, mv, sync"
vcmd[bck]="$vardock --disk 0=disk.img /BCK /DSK:0 /FIL"
pcmd[bck]="sh -c 'dd if=disk.img of=.peer.tmp bs=512 count=1 conv=fsync status=none && mv -f .peer.tmp PEER.128 && sync .'"
title[vfy]="VFY of a file";        peer[vfy]="cmp"
vcmd[vfy]="$vardock --disk 0=disk.img /VFY /DSK:0 /FIL:MBR_BACK"
pcmd[vfy]="cmp -s -n 512 disk.img mbr.bin"
title[st0]="ST0, 63 sectors";      peer[st0]="dd conv=fsync, mv, sync"
vcmd[st0]="$vardock --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0"
pcmd[st0]="sh -c 'dd if=disk.img of=.peer.tmp bs=512 count=63 conv=fsync status=none && mv -f .peer.tmp PEERTRK.128 && sync .'"
title[vt0]="VT0, 63 sectors";      peer[vt0]="cmp"
vcmd[vt0]="$vardock --disk 0=disk.img /VT0 /DSK:0 /FIL:TRACK0"
pcmd[vt0]="cmp -s -n 32256 disk.img track.bin"
title[dmp]="DMP";                  peer[dmp]="xxd, sync"
vcmd[dmp]="$vardock --disk 0=disk.img /DMP /DSK:0"
pcmd[dmp]="sh -c 'xxd -l 512 disk.img >> peer.dmp && sync peer.dmp'"
title[dsp]="DSP (decoded table)";  peer[dsp]="sfdisk --dump"
vcmd[dsp]="$vardock --disk 0=disk.img /DSP /DSK:0"
pcmd[dsp]="sfdisk --dump disk.img"

median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
wall_us() { local t0 t1; t0=${EPOCHREALTIME/[.,]/}; eval "$1" < /dev/null > /dev/null 2>&1; t1=${EPOCHREALTIME/[.,]/}; echo $((t1 - t0)); }
# Instructions of the command and of every process it starts.
instructions() {
  eval "valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null $1" < /dev/null 2>&1 > /dev/null |
    awk '/Collected/ { sum += $NF } END { print sum }'
}
# The largest peak resident size of the command and its children, KiB.
peak_kb() { eval "/usr/bin/time -f %M $1" < /dev/null 2>&1 > /dev/null | tail -1; }

echo "| command | peer | vardock ms | peer ms | vardock instructions | peer instructions | vardock peak KiB | peer peak KiB |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
for n in "${names[@]}"; do
  : > v.t; : > p.t; : > v.m; : > p.m
  for ((i = 0; i < 5; i++)); do wall_us "${vcmd[$n]}" > /dev/null; wall_us "${pcmd[$n]}" > /dev/null; done
  for ((i = 0; i < runs; i++)); do
    wall_us "${vcmd[$n]}" >> v.t
    wall_us "${pcmd[$n]}" >> p.t
  done
  for ((i = 0; i < 9; i++)); do peak_kb "${vcmd[$n]}" >> v.m; peak_kb "${pcmd[$n]}" >> p.m; done
  printf '| %s | %s | %.2f | %.2f | %s | %s | %s | %s |\n' "${title[$n]}" "${peer[$n]}" \
    "$(median < v.t | awk '{ print $1 / 1000 }')" "$(median < p.t | awk '{ print $1 / 1000 }')" \
    "$(instructions "${vcmd[$n]}")" "$(instructions "${pcmd[$n]}")" "$(median < v.m)" "$(median < p.m)"
done
