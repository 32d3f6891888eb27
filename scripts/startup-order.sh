#!/usr/bin/env bash
# Writes scripts/startup.order: the functions that Vardock's common commands run, by their
# linker names, one a line. The static build hands the list to lld (--symbol-ordering-file),
# which lays those functions out side by side at the start of the program's code, so that a
# run brings its code in with a few page faults instead of one for every stretch of the
# binary it touches. A name that a later change removes is skipped by the linker; a function
# added since is laid out with the rest. Run it again after larger changes.
# Usage: bash scripts/startup-order.sh   (needs valgrind and sfdisk; builds build-order/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
for tool in valgrind sfdisk; do
  command -v "$tool" > /dev/null || { echo "$tool is needed" >&2; exit 1; }
done

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-order -DCMAKE_BUILD_TYPE=Release -DVARDOCK_TESTS=OFF -DVARDOCK_LINKAGE=static \
  "${launcher[@]}" > /dev/null
cmake --build build-order -j"$(nproc)" --target vardock > /dev/null
vardock=$root/build-order/vardock

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VARDOCK_UNDO_DIR=$work/undo
truncate -s 64M disk.img
printf 'label: dos\n2048,32768,c,*\n,,83\n' | sfdisk -q disk.img > /dev/null
"$vardock" --disk 0=disk.img /BCK /DSK:0 /FIL > /dev/null
"$vardock" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0 > /dev/null

# The commands a user runs most, each on the image only.
runs=(
  "--disk 0=disk.img --version"
  "--disk 0=disk.img --help"
  "--disk 0=disk.img /BCK /DSK:0 /FIL"
  "--disk 0=disk.img /BCK /DSK:0 /SEC:10"
  "--disk 0=disk.img /VFY /DSK:0 /FIL:MBR_BACK"
  "--disk 0=disk.img /RST /DSK:0 /SEC:10"
  "--no-undo --disk 0=disk.img /RST /DSK:0 /FIL:MBR_BACK"
  "--disk 0=disk.img /DSP /DSK:0"
  "--disk 0=disk.img /DMP /DSK:0"
  "--disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0"
  "--disk 0=disk.img /VT0 /DSK:0 /FIL:TRACK0"
  "--disk 0=disk.img /WT0 /DSK:0"
  "--disk 0=disk.img /RT0 /DSK:0 /FIL:TRACK0"
  "--disk 0=disk.img --undo-list"
)
for args in "${runs[@]}"; do
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --demangle=no --dump-instr=no --compress-strings=no --compress-pos=no \
    --callgrind-out-file="$work/calls.%p" "$vardock" $args < /dev/null > /dev/null 2>&1 || true
done
# Each function once, those that more of the runs use first: the code that every run goes
# through (start-up, options, output, exit) comes first and closest together.
for calls in "$work"/calls.*; do
  sed -n 's/^c\{0,1\}fn=//p' "$calls" | sed "s/'[0-9]*\$//" | grep -v -e '^(below main)$' -e '^0x' | LC_ALL=C sort -u
done | LC_ALL=C sort | uniq -c | LC_ALL=C sort -k1,1nr -k2 | awk '{ print $2 }' > "$root/scripts/startup.order"
echo "$(wc -l < "$root/scripts/startup.order") functions in scripts/startup.order"
