#!/usr/bin/env bash
# PTM against util-linux sfdisk: on an image that sfdisk partitioned, every attribute change
# shows in `sfdisk --json` as the changed type and boot flag, and no other byte of the image
# moves. Usage: bash ptm_sfdisk.test.sh /path/to/vardock
set -euo pipefail

vardock=${1:?usage: ptm_sfdisk.test.sh /path/to/vardock}
vardock=$(cd "$(dirname "$vardock")" && pwd)/$(basename "$vardock")
[ -x "$vardock" ] || { echo "no vardock binary at $vardock" >&2; exit 1; }
source "$(dirname "$0")/../../support/script_lib.sh"
require_tools sfdisk
enter_work_dir

truncate -s 64M disk.img
sfdisk -q --no-reread --no-tell-kernel disk.img > /dev/null <<'TABLE'
label: dos
label-id: 0x1badcafe
start=2048, size=20480, type=7, bootable
start=22528, size=20480, type=c
start=43008, size=20480, type=83
TABLE

# "type/boot" of partition n as sfdisk reports it ("absent" when sfdisk lists no such entry).
partition() {
  sfdisk --json disk.img | awk -v node="\"disk.img$1\"" '
    /"node":/ { current = ($2 == node "," || $2 == node) }
    current && /"type":/ { gsub(/[",]/, "", $2); type = $2 }
    current && /"bootable":/ { gsub(/[",]/, "", $2); boot = $2 }
    END { if (type == "") print "absent"; else print type "/" (boot == "true" ? "boot" : "-") }'
}

# The offsets (from 0) of the bytes that differ between two files, separated by spaces.
changed_offsets() {
  cmp -l "$1" "$2" | awk '{ printf "%s%d", sep, $1 - 1; sep = " " }' || true
}

# ptm PAIRS EXIT "OFFSETS" "P1 P2 P3": runs /PTM:PAIRS on disk 0 and checks the exit code, the
# changed bytes and what sfdisk then reports for partitions 1 to 3.
ptm() {
  local pairs=$1 want_exit=$2 want_offsets=$3 want_table=$4
  cp disk.img before.img
  local code=0
  "$vardock" --disk 0=disk.img /PTM:"$pairs" /DSK:0 > out.txt 2>&1 < /dev/null || code=$?
  [ "$code" = "$want_exit" ] || check "/PTM:$pairs ended with $code, expected $want_exit: $(cat out.txt)"
  local offsets
  offsets=$(changed_offsets before.img disk.img)
  if [ "$want_offsets" = "entry 3 cleared" ]; then
    # Only bytes of entry 3 (478-493) moved, and all of them are zero now.
    for offset in $offsets; do
      [ "$offset" -ge 478 ] && [ "$offset" -le 493 ] || check "/PTM:$pairs changed byte $offset outside entry 3"
    done
    [ "$(od -An -tx1 -v -j478 -N16 disk.img | tr -d ' \n')" = "$(printf '00%.0s' $(seq 16))" ] ||
      check "/PTM:$pairs left entry 3 non-zero"
  else
    [ "$offsets" = "$want_offsets" ] || check "/PTM:$pairs changed bytes [$offsets], expected [$want_offsets]"
  fi
  local table
  table="$(partition 1) $(partition 2) $(partition 3)"
  [ "$table" = "$want_table" ] || check "/PTM:$pairs: sfdisk reports $table, expected $want_table"
}

[ "$(partition 1) $(partition 2) $(partition 3)" = "7/boot c/- 83/-" ] || check "sfdisk made an unexpected table"

ptm H1 0 "446 450" "17/- c/- 83/-"
ptm U1 0 "450" "7/- c/- 83/-"
ptm A2 0 "462" "7/- c/boot 83/-"
ptm A1 0 "446" "7/boot c/boot 83/-"
ptm D1D2 0 "446 462" "7/- c/- 83/-"
ptm H2 0 "466" "7/- 1c/- 83/-"
ptm A2 0 "462 466" "7/- c/boot 83/-"
ptm U1 1 "" "7/- c/boot 83/-"
ptm A3 2 "" "7/- c/boot 83/-"
ptm D4 2 "" "7/- c/boot 83/-"
ptm Z3 0 "entry 3 cleared" "7/- c/boot absent"

# The disk signature and everything outside the table are those sfdisk wrote.
[ "$(sfdisk --json disk.img | awk '/"id":/ { gsub(/[",]/, "", $2); print $2 }')" = "0x1badcafe" ] ||
  check "the disk identifier changed"

finish_checks
