#!/usr/bin/env bash
# Builds the Debian package of Vardock with CPack: a static release build, stripped, with the
# manual page, the bash completion and the documents, as build-package/vardock_<version>_<arch>.deb
# (the version is the CMake project's). Prints the package's path.
# Usage: bash scripts/package.sh [build-dir] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
shift || true

for tool in cmake g++ dpkg-deb dpkg-shlibdeps gzip; do
  command -v "$tool" > /dev/null || { bash scripts/install-deps.sh; break; }
done
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARDOCK_TESTS=OFF "${launcher[@]}" "$@" > /dev/null
cmake --build "$build" -j"$(nproc)" > /dev/null
rm -f "$build"/vardock_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
cd "$build" && ls "$PWD"/vardock_*.deb
