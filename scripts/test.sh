#!/usr/bin/env bash
# Builds Vardock and runs every test: unit tests on in-memory doubles, end-to-end tests of the
# binary on disk images, and script tests against real peers (sfdisk, tmux, QEMU).
# Usage: bash scripts/test.sh [build-dir] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true

bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > /dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
