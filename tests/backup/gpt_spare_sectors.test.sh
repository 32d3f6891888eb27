#!/usr/bin/env bash
# A disk with a GUID partition table keeps its header and entry array in the sectors after the
# MBR: an automatic backup to a spare sector must find none free there and write nothing, so
# that sfdisk still finds the primary table intact.
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../support/script_lib.sh"
require_tools sfdisk
enter_work_dir
truncate -s 64M gpt.img
printf 'label: gpt\n,32M,L\n,,L\n' | sfdisk -q gpt.img > /dev/null
cp gpt.img before.img

set +e
out=$("$vardock" --disk 0=gpt.img /BCK /DSK:0 /SEC)
code=$?
set -e
[ "$code" -eq 2 ] || { echo "exit code $code, expected 2"; echo "$out"; exit 1; }
grep -qx -- "- No free target sector found. No backup written" <<< "$out" || { echo "$out"; exit 1; }
cmp -s gpt.img before.img || { echo "the image changed"; exit 1; }
sfdisk --verify gpt.img 2>&1 | grep -qi corrupt && { echo "sfdisk reports a corrupt table"; exit 1; }

out=$("$vardock" --disk 0=gpt.img /CHK /DSK:0)
grep -c "is not blank, will not be auto-selected" <<< "$out" | grep -qx 9 || { echo "$out"; exit 1; }
echo ok
