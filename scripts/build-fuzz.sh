#!/usr/bin/env bash
# build-fuzz.sh <build-dir>: configures (clang, -DDAVKOVNA_FUZZ=ON) and builds the fuzz targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAVKOVNA_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DDAVKOVNA_TESTS=OFF \
  -DDAVKOVNA_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzzers
