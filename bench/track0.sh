#!/usr/bin/env bash
# ST0 and VT0 of a 63-sector track against the dd + cmp pipeline that does the same job on the
# same image, whole processes timed as the shell runs them:
#   save:   vardock /ST0   vs  dd of=FILE conv=fsync && cmp of the file with the track
#   verify: vardock /VT0   vs  dd bs=512 count=63 | cmp - FILE
# The two sides run alternately, so a busy machine slows both alike, and the medians are
# compared. The target: vardock within 1.5x of the pipeline. Exit code 1 when it is missed.
# Usage: bash bench/track0.sh [path/to/vardock] [runs]
set -euo pipefail

vardock=${1:-build/vardock}
runs=${2:-200}
[ -x "$vardock" ] || { echo "no vardock binary at $vardock (build first)" >&2; exit 1; }
vardock=$(cd "$(dirname "$vardock")" && pwd)/$(basename "$vardock")

work=$(mktemp -d "${TMPDIR:-/tmp}/vardock-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c $((64 * 1024 * 1024)) /dev/urandom > disk.img   # 64 MiB: computed geometry, 63 sectors per track

track=$((63 * 512))
save_vardock="\"$vardock\" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0 > /dev/null"
save_peer="dd if=disk.img of=PEER.128 bs=512 count=63 conv=fsync status=none && cmp -s -n $track disk.img PEER.128"
verify_vardock="\"$vardock\" --disk 0=disk.img /VT0 /DSK:0 /FIL:TRACK0 > /dev/null"
verify_peer="dd if=disk.img bs=512 count=63 status=none | cmp -s - TRACK0.128"

# Both sides must do their job before they are timed.
eval "$save_vardock"
eval "$save_peer"
"$vardock" --disk 0=disk.img /VT0 /DSK:0 /FIL:TRACK0 > vt0.out
grep -q "^Verifying \.\{63\}$" vt0.out || { echo "VT0 did not verify" >&2; exit 1; }
eval "$verify_peer"


# Median of the numbers on standard input, in milliseconds (input in microseconds).
median_ms() { sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m / 1000 }'; }

# Runs the two commands alternately; writes their times to a.times and b.times.
time_alternately() {
    local a=$1 b=$2 i t0 t1
    : > a.times
    : > b.times
    for ((i = 0; i < 5; i++)); do eval "$a"; eval "$b"; done
    for ((i = 0; i < runs; i++)); do
        t0=${EPOCHREALTIME/[.,]/}; eval "$a"; t1=${EPOCHREALTIME/[.,]/}; echo $((t1 - t0)) >> a.times
        t0=${EPOCHREALTIME/[.,]/}; eval "$b"; t1=${EPOCHREALTIME/[.,]/}; echo $((t1 - t0)) >> b.times
    done
}

[ -n "${EPOCHREALTIME:-}" ] || { echo "bash 5 or later is needed (EPOCHREALTIME)" >&2; exit 1; }
echo "track 0 of 63 sectors on a 64 MiB image, $runs alternating runs each, median wall-clock time"
printf '%-8s %14s %14s %8s %8s\n' action "vardock (ms)" "dd+cmp (ms)" ratio "<= 1.5"
status=0
for action in save verify; do
    v_cmd=${action}_vardock
    p_cmd=${action}_peer
    time_alternately "${!v_cmd}" "${!p_cmd}"
    v=$(median_ms < a.times)
    p=$(median_ms < b.times)
    ratio=$(awk -v v="$v" -v p="$p" 'BEGIN { printf "%.2f", v / p }')
    ok=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "yes" : "NO") }')
    [ "$ok" = yes ] || status=1
    printf '%-8s %14s %14s %8s %8s\n' "$action" "$v" "$p" "$ratio" "$ok"
done
exit $status
