#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on its seed corpus.
# Fails on any finding. Usage: bash scripts/fuzz.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=build-fuzz
CXX=clang++ cmake -S . -B "$build" -DVARDOCK_FUZZ=ON -DVARDOCK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  mkdir -p "$work/$name" "$work/$name-artifacts"
  echo "== $name (${seconds}s)"
  if ! "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$work/$name-artifacts/" "$work/$name" "fuzz/corpus/$name" > "$work/$name.log" 2>&1; then
    tail -40 "$work/$name.log"
    ls "$work/$name-artifacts" || true
    status=1
  else
    grep -E '^(#[0-9]+ +DONE|Done)' "$work/$name.log" | tail -1 || true
  fi
done
exit $status
