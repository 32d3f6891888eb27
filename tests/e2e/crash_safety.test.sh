#!/usr/bin/env bash
# Kills vardock (SIGKILL) at many points while it replaces a backup file or a track 0 image:
# the final name must always hold either the complete old file or the complete new one.
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../support/script_lib.sh"
enter_work_dir

truncate -s 8M disk.img
mbr_with() {  # a recognisable MBR: 446 bytes of one value, an empty table, 55AA
  { head -c 446 /dev/zero | tr '\0' "$1"; head -c 64 /dev/zero; printf '\x55\xaa'; } |
    dd of=disk.img conv=notrunc status=none
}

# The two complete versions of each file, made by runs that are left alone.
mbr_with 'A'; "$vardock" --disk 0=disk.img /BCK /DSK:0 /FIL > /dev/null
"$vardock" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0 > /dev/null
cp MBR_BACK.128 backup.A; cp TRACK0.128 track.A
mbr_with 'B'; "$vardock" --disk 0=disk.img /BCK /DSK:0 /FIL > /dev/null
"$vardock" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0 > /dev/null
cp MBR_BACK.128 backup.B; cp TRACK0.128 track.B

expect_old_or_new() {  # file, version A, version B
  if ! cmp -s "$1" "$2" && ! cmp -s "$1" "$3"; then
    fail "after a kill, $1 is neither the old nor the new complete file"
  fi
}

rounds=${CRASH_ROUNDS:-150}
for ((i = 0; i < rounds; i++)); do
  if ((i % 2)); then mbr_with 'A'; else mbr_with 'B'; fi
  # Delays from 0 to about 6 ms spread the kills over the whole run.
  delay=$(printf '0.%04d' $((i * 397 % 60)))
  "$vardock" --disk 0=disk.img /BCK /DSK:0 /FIL > /dev/null 2>&1 & pid=$!
  sleep "$delay"; kill -KILL "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true
  expect_old_or_new MBR_BACK.128 backup.A backup.B
  "$vardock" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0 > /dev/null 2>&1 & pid=$!
  sleep "$delay"; kill -KILL "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true
  expect_old_or_new TRACK0.128 track.A track.B
done
echo "ok: $rounds kills each; temporary files left by kills: $(find . -name '.*vardock*' | wc -l)"
