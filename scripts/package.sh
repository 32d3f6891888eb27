#!/usr/bin/env bash
# Builds the Debian package of Vardock with CPack: a static release build, stripped, with the
# manual page, the bash completion and the documents, as build-package/vardock_<version>_<arch>.deb
# (the version is the CMake project's). Shows its progress on standard error and prints the
# package's path.
# Usage: bash scripts/package.sh [build-dir] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_progress.sh
build=${1:-build-package}
shift || true

for tool in cmake g++ dpkg-deb dpkg-shlibdeps gzip; do
  command -v "$tool" > /dev/null || { bash scripts/install-deps.sh; break; }
done
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# What it is doing goes to standard error, as the demo shows it; standard output is the path.
{
  echo "Configuring the build in $build/ ..."
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARDOCK_TESTS=OFF "${launcher[@]}" "$@" > /dev/null
  echo "Building vardock (this takes a few minutes) ..."
  build_with_progress "$build" -j"$(nproc)"
  echo "Packaging ..."
  rm -f "$build"/vardock_*.deb
  (cd "$build" && cpack -G DEB > /dev/null)
} >&2
cd "$build" && ls "$PWD"/vardock_*.deb
