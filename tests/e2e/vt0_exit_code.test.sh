#!/usr/bin/env bash
# /VT0 is no test of equality: with sectors that differ from the image it marks them with X and
# ends with 0, as the README and the manual page tell script writers, and the recipe they give
# (an X in the "Verifying" row) tells the two cases apart.
set -euo pipefail
vardock=$(realpath "$1")
docs=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/../support/script_lib.sh"
enter_work_dir
head -c $((2048 * 512)) /dev/zero > disk.img
printf '\x55\xaa' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none

vt0() { "$vardock" --disk 0=disk.img /VT0 /DSK:0 /FIL:TRACK0 </dev/null; }

"$vardock" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0 </dev/null >/dev/null
set +e; out=$(vt0); code=$?; set -e
[ "$code" -eq 0 ] || check "/VT0 of an equal track ended with $code"
grep -q '^Verifying .*X' <<<"$out" && check "/VT0 of an equal track marks a sector: $out"

printf 'changed' | dd of=disk.img bs=1 seek=$((5 * 512 + 7)) conv=notrunc status=none
set +e; out=$(vt0); code=$?; set -e
[ "$code" -eq 0 ] || check "/VT0 with a differing sector ended with $code, not 0"
grep -qx 'Verifying \.\.\.\.\.X\.*' <<<"$out" || check "/VT0 does not mark sector 6: $out"

for doc in "$docs/README.md" "$docs/docs/vardock.8"; do
    tr '\n' ' ' <"$doc" | grep -q 'It ends with 0 whether sectors differ or not' ||
        check "$(basename "$doc") does not say that /VT0 ends with 0 when sectors differ"
    tr '\n' ' ' <"$doc" | grep -q 'verification failed' && check "$(basename "$doc") still says a verification failed gives 2"
done
finish_checks
