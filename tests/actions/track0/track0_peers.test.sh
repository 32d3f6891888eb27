#!/usr/bin/env bash
# ST0, VT0 and RT0 against dd and cmp on the same image: the image file that ST0 writes is
# what dd copies off the front of the disk, VT0's X marks name exactly the sectors in which
# cmp -l finds differences, and after RT0 the track is byte for byte the file.
# Usage: bash track0_peers.test.sh /path/to/vardock   (exit 77 when dd or cmp is missing)
set -euo pipefail

vardock=${1:?usage: track0_peers.test.sh /path/to/vardock}
vardock=$(cd "$(dirname "$vardock")" && pwd)/$(basename "$vardock")
source "$(dirname "$0")/../../support/script_lib.sh"
require_tools dd cmp
enter_work_dir vardock-track0-peers

# Runs vardock on disk.img only; never without --disk.
vd() { "$vardock" --disk 0=disk.img "$@"; }

# The sector numbers (1-based) that cmp -l reports different between two files.
cmp_sectors() { { cmp -l "$1" "$2" || true; } | awk '{ print int(($1 - 1) / 512) + 1 }' | uniq | tr '\n' ' '; }

# The sector numbers marked X in VT0's "Verifying " row.
x_sectors() {
    local row
    row=$(grep '^Verifying ' <<< "$1") || { echo "no marks"; return; }
    awk '{ row = substr($0, 11); for (k = 1; k <= length(row); k++) if (substr(row, k, 1) == "X") printf "%d ", k }' <<< "$row"
}

for geometry in "" "0=64/16/17" "0=1024/255/63" "0=8/2/1"; do
    opts=()
    sectors=63
    if [ -n "$geometry" ]; then
        opts=(--geometry "$geometry")
        sectors=${geometry##*/}
    fi
    label="geometry ${geometry:-computed} ($sectors sectors per track)"

    rm -f disk.img TRACK0.128 track.dd
    head -c $((4096 * 512)) /dev/urandom > disk.img

    out=$(vd "${opts[@]}" /ST0 /DSK:0 /FIL:TRACK0) || check "$label: ST0 exit code $?"
    grep -q "^Track 0 written to file TRACK0.128 for disk 128 (0), verified$" <<< "$out" || check "$label: ST0 lines: $out"
    dd if=disk.img of=track.dd bs=512 count="$sectors" status=none
    cmp -s TRACK0.128 track.dd || check "$label: ST0 file differs from dd bs=512 count=$sectors"

    # Change a few sectors of the track (and one just past it, which must not count).
    for s in 1 $((sectors / 2 + 1)) "$sectors" $((sectors + 1)); do
        printf 'changed %d' "$s" | dd of=disk.img bs=1 seek=$(((s - 1) * 512 + 100)) conv=notrunc status=none
    done
    dd if=disk.img of=track.dd bs=512 count="$sectors" status=none
    out=$(vd "${opts[@]}" /VT0 /DSK:0 /FIL:TRACK0) || check "$label: VT0 exit code $?"
    marks=$(x_sectors "$out")
    expected=$(cmp_sectors TRACK0.128 track.dd)
    [ -n "$expected" ] || check "$label: cmp found no difference"
    [ "$marks" = "$expected" ] || check "$label: VT0 marks [$marks], cmp -l sectors [$expected]"

    vd "${opts[@]}" /RT0 /DSK:0 /FIL:TRACK0 > /dev/null || check "$label: RT0 exit code $?"
    dd if=disk.img of=track.dd bs=512 count="$sectors" status=none
    cmp -s TRACK0.128 track.dd || check "$label: track after RT0 differs from the file"
    out=$(vd "${opts[@]}" /VT0 /DSK:0 /FIL:TRACK0)
    [ -z "$(x_sectors "$out")" ] || check "$label: VT0 after RT0 still marks sectors"
    echo "ok: $label"
done

finish_checks
