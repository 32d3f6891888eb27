#!/usr/bin/env bash
# ST0 and VT0 of a 63-sector track against the dd + cmp pipeline that does the same job on the
# same image, whole processes timed. The target: vardock within 1.5x of the pipeline.
#   save:   vardock /ST0      vs  dd of=FILE conv=fsync, then cmp of the file with the track
#   verify: vardock /VT0      vs  dd bs=512 count=63 | cmp - FILE
# Uses hyperfine when it is installed (apt-get install hyperfine), else a plain loop.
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
save_vardock="$vardock --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0"
save_peer="dd if=disk.img of=PEER.128 bs=512 count=63 conv=fsync status=none && cmp -s -n $track disk.img PEER.128"
verify_vardock="$vardock --disk 0=disk.img /VT0 /DSK:0 /FIL:TRACK0"
verify_peer="dd if=disk.img bs=512 count=63 status=none | cmp -s - TRACK0.128"

# Both sides must do their job before they are timed.
sh -c "$save_vardock" > /dev/null
sh -c "$save_peer"
sh -c "$verify_vardock" | grep -q "^Verifying \.\{63\}$" || { echo "VT0 did not verify" >&2; exit 1; }
sh -c "$verify_peer"

# Mean wall-clock milliseconds of one run of the command.
mean_ms() {
    local command=$1
    if command -v hyperfine > /dev/null; then
        hyperfine --style none --warmup 5 --runs "$runs" --export-json t.json "$command" > /dev/null
        awk -F: '/"mean"/ { gsub(/[ ,]/, "", $2); printf "%.3f", $2 * 1000; exit }' t.json
    else
        local i start end
        for i in 1 2 3 4 5; do sh -c "$command" > /dev/null; done
        start=$(date +%s%N)
        for ((i = 0; i < runs; i++)); do sh -c "$command" > /dev/null; done
        end=$(date +%s%N)
        awk -v ns=$((end - start)) -v n="$runs" 'BEGIN { printf "%.3f", ns / n / 1e6 }'
    fi
}

tool=$(command -v hyperfine > /dev/null && echo hyperfine || echo "shell loop")
echo "track 0 of 63 sectors, $runs runs each, timed by $tool"
printf '%-8s %14s %14s %8s %8s\n' action "vardock (ms)" "dd+cmp (ms)" ratio "<= 1.5"
status=0
for action in save verify; do
    v_cmd=${action}_vardock
    p_cmd=${action}_peer
    v=$(mean_ms "${!v_cmd}")
    p=$(mean_ms "${!p_cmd}")
    ratio=$(awk -v v="$v" -v p="$p" 'BEGIN { printf "%.2f", v / p }')
    ok=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "yes" : "NO") }')
    [ "$ok" = yes ] || status=1
    printf '%-8s %14s %14s %8s %8s\n' "$action" "$v" "$p" "$ratio" "$ok"
done
exit $status
