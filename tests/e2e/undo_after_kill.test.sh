#!/usr/bin/env bash
# A track 0 wipe killed (SIGKILL) part-way, at the n-th sector write, can be taken back to the
# exact old track: the journal was flushed before each sector it covers was written.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_strace
enter_work_dir
export VARDOCK_UNDO_DIR=$work/undo


head -c $((2048 * 512)) /dev/urandom > before.img
for when in 2 20 63; do
  cp before.img disk.img
  rm -rf "$VARDOCK_UNDO_DIR"
  # The signal comes on entry to the when-th pwrite64, the when-th sector write of the run.
  if strace -f -o /dev/null -e trace=pwrite64 -e inject=pwrite64:signal=SIGKILL:when=$when \
      "$vardock" --disk 0=disk.img /WT0 /DSK:0 > out.txt 2> err.txt; then
    fail "the wipe was not stopped at write $when"
  fi
  cmp -s disk.img before.img && fail "the wipe stopped at write $when wrote nothing"
  wiped=$({ cmp -l disk.img before.img || true; } | awk '{ print int(($1 - 1) / 512) }' | sort -un | wc -l)
  [ "$wiped" -eq $((when - 1)) ] || fail "stopped at write $when, $wiped sectors differ"
  "$vardock" --disk 0=disk.img --undo-list > list.txt
  grep -q ', run interrupted' list.txt || fail "the list does not show the run as interrupted: $(cat list.txt)"
  "$vardock" --disk 0=disk.img --undo > undo.txt 2> undo.err || fail "undo after a kill at write $when: $(cat undo.err)"
  cmp disk.img before.img || fail "after the undo of a wipe stopped at write $when, the disk is not as before"
done
echo "ok: wipes stopped at sector writes 2, 20 and 63 were taken back"
