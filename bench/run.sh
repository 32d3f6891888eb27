#!/usr/bin/env bash
# Vardock against what a user would type instead, with the same durability, side by side:
#   BCK to a file     vs  dd of sector 1 to a temporary file with conv=fsync, mv over the old
#                         file and sync of the directory (Vardock replaces its files atomically)
#   BCK to a file     vs  plain dd of sector 1 over a file with conv=fsync (one flush, not atomic)
#   VFY of a file     vs  cmp of sector 1 with a raw copy
#   ST0 (63 sectors)  vs  the same as BCK with 63 sectors
#   VT0 (63 sectors)  vs  cmp of 63 sectors with an image file
#   DMP               vs  xxd of sector 1 appended to a file, and sync of the file
#   DSP's table       vs  sfdisk --dump
#   RST from a sector, with its undo journal  vs  the same with --no-undo (the journal's cost)
#   WT0 (63 sectors), with its undo journal   vs  the same with --no-undo
#   BCK to a file     vs  the floor of a crash-safe replace: a static C program (bench/floor.c)
#                         that writes the same bytes to a temporary file, fsyncs it, renames it
#                         and fsyncs the directory
#   --version         vs  that same floor program
# Each pair runs twice: on the file system of the source tree, where every flush reaches the
# disk, and on tmpfs (/dev/shm), where flushing costs nothing and start-up is all that counts.
# For each: the median wall time of alternating runs, the instructions of one run
# (valgrind --tool=callgrind) and the median peak memory (GNU time). Builds a release of
# vardock first, linked as the default build is, or as the second argument says, and strips it
# as the package does.
# Usage: bash bench/run.sh [runs] [static|static-runtime|shared] [pair...]
#   (pairs: bck dd vfy st0 vt0 dmp dsp rst wt0 floor version; all by default)
#   (needs valgrind, time, xxd, sfdisk, findmnt, strip)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100}
linkage=${2:-static}
root=$PWD

for tool in valgrind xxd sfdisk findmnt strip; do
  command -v "$tool" > /dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
[ -n "${EPOCHREALTIME:-}" ] || { echo "bash 5 or later is needed" >&2; exit 1; }
tmpfs=${VARDOCK_BENCH_TMPFS:-/dev/shm}
[ "$(findmnt -no FSTYPE -T "$tmpfs" | head -1)" = tmpfs ] ||
  { echo "$tmpfs is not a tmpfs (set VARDOCK_BENCH_TMPFS to one)" >&2; exit 1; }

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARDOCK_TESTS=OFF -DVARDOCK_LINKAGE="$linkage" \
  "${launcher[@]}" > /dev/null
cmake --build build-bench -j"$(nproc)" --target vardock > /dev/null
# Measured stripped, as the package installs it (scripts/package.sh).
strip -o build-bench/vardock.stripped build-bench/vardock
vardock=$root/build-bench/vardock.stripped
command -v cc > /dev/null || { echo "a C compiler (cc) is needed" >&2; exit 1; }
cc -O2 -static -o build-bench/floor bench/floor.c
floor=$root/build-bench/floor

disk_dir=$(mktemp -d "$root/build-bench/work-XXXXXX")
tmpfs_dir=$(mktemp -d "$tmpfs/vardock-bench-XXXXXX")
trap 'rm -rf "$disk_dir" "$tmpfs_dir"' EXIT
disk_fs=$(findmnt -no FSTYPE -T "$disk_dir" | head -1)

# The same 64 MiB image with a partition table, its backups and raw copies, in a directory.
prepare() {
  cd "$1"
  truncate -s 64M disk.img
  printf 'label: dos\n2048,32768,c,*\n,,83\n' | sfdisk -q disk.img > /dev/null
  head -c $((62 * 512)) /dev/urandom | dd of=disk.img bs=512 seek=1 conv=notrunc status=none
  # The backup in sector 10 first, so that the copies and the saved track hold it too.
  "$vardock" --no-undo --disk 0=disk.img /BCK /DSK:0 /SEC:10 > /dev/null
  dd if=disk.img of=mbr.bin bs=512 count=1 status=none
  dd if=disk.img of=track.bin bs=512 count=63 status=none
  "$vardock" --disk 0=disk.img /BCK /DSK:0 /FIL > /dev/null
  "$vardock" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0 > /dev/null
  cp MBR_BACK.128 floor.src
  cd "$root"
}
# The undo journals are kept in the directory of the run, on the file system that is measured.
export VARDOCK_UNDO_DIR=undo
prepare "$disk_dir"
prepare "$tmpfs_dir"

names=(bck dd vfy st0 vt0 dmp dsp rst wt0 floor version)
(($# > 2)) && names=("${@:3}")
declare -A title vcmd pcmd peer
title[bck]="BCK to a file";        peer[bck]="dd conv=fsync, mv, sync"
vcmd[bck]="$vardock --disk 0=disk.img /BCK /DSK:0 /FIL"
pcmd[bck]="sh -c 'dd if=disk.img of=.peer.tmp bs=512 count=1 conv=fsync status=none && mv -f .peer.tmp PEER.128 && sync .'"
title[dd]="BCK to a file";         peer[dd]="dd conv=fsync"
vcmd[dd]="$vardock --disk 0=disk.img /BCK /DSK:0 /FIL"
pcmd[dd]="dd if=disk.img of=PEER.bin bs=512 count=1 conv=fsync status=none"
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
title[rst]="RST from sector 10";   peer[rst]="the same, --no-undo"
vcmd[rst]="$vardock --disk 0=disk.img /RST /DSK:0 /SEC:10"
pcmd[rst]="$vardock --no-undo --disk 0=disk.img /RST /DSK:0 /SEC:10"
title[wt0]="WT0, 63 sectors";      peer[wt0]="the same, --no-undo"
vcmd[wt0]="$vardock --disk 0=disk.img /WT0 /DSK:0"
pcmd[wt0]="$vardock --no-undo --disk 0=disk.img /WT0 /DSK:0"
title[floor]="BCK to a file";      peer[floor]="crash-safe floor (C)"
vcmd[floor]="$vardock --disk 0=disk.img /BCK /DSK:0 /FIL"
pcmd[floor]="$floor floor.src FLOOR.128"
title[version]="--version";        peer[version]="crash-safe floor (C)"
vcmd[version]="$vardock --disk 0=disk.img --version"
pcmd[version]="$floor floor.src FLOOR.128"

median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
wall_us() { local t0 t1; t0=${EPOCHREALTIME/[.,]/}; eval "$1" < /dev/null > /dev/null 2>&1; t1=${EPOCHREALTIME/[.,]/}; echo $((t1 - t0)); }
# Instructions of the command and of every process it starts.
instructions() {
  eval "valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null $1" < /dev/null 2>&1 > /dev/null |
    awk '/Collected/ { sum += $NF } END { print sum }'
}
# The largest peak resident size of the command and its children, KiB.
peak_kb() { eval "/usr/bin/time -f %M $1" < /dev/null 2>&1 > /dev/null | tail -1; }

# Median wall times, ms, of alternating runs of one pair in one directory: "vardock peer".
wall_pair() {
  local n=$1 i
  cd "$2"
  : > v.t; : > p.t
  for ((i = 0; i < 5; i++)); do wall_us "${vcmd[$n]}" > /dev/null; wall_us "${pcmd[$n]}" > /dev/null; done
  for ((i = 0; i < runs; i++)); do
    wall_us "${vcmd[$n]}" >> v.t
    wall_us "${pcmd[$n]}" >> p.t
  done
  echo "$(median < v.t | awk '{ print $1 / 1000 }') $(median < p.t | awk '{ print $1 / 1000 }')"
  cd "$root"
}

echo "| command | peer | vardock ms, $disk_fs | peer ms, $disk_fs | ratio | vardock ms, tmpfs | peer ms, tmpfs | ratio | vardock instructions | peer instructions | vardock peak KiB | peer peak KiB |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in "${names[@]}"; do
  read -r v_disk p_disk < <(wall_pair "$n" "$disk_dir")
  read -r v_tmpfs p_tmpfs < <(wall_pair "$n" "$tmpfs_dir")
  cd "$tmpfs_dir"
  : > v.m; : > p.m
  for ((i = 0; i < 9; i++)); do peak_kb "${vcmd[$n]}" >> v.m; peak_kb "${pcmd[$n]}" >> p.m; done
  printf '| %s | %s | %.2f | %.2f | %.2fx | %.2f | %.2f | %.2fx | %s | %s | %s | %s |\n' "${title[$n]}" "${peer[$n]}" \
    "$v_disk" "$p_disk" "$(awk -v a="$v_disk" -v b="$p_disk" 'BEGIN { print a / b }')" \
    "$v_tmpfs" "$p_tmpfs" "$(awk -v a="$v_tmpfs" -v b="$p_tmpfs" 'BEGIN { print a / b }')" \
    "$(instructions "${vcmd[$n]}")" "$(instructions "${pcmd[$n]}")" "$(median < v.m)" "$(median < p.m)"
  cd "$root"
done
