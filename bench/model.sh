#!/bin/bash
# Variation model and statistical maximum: times of the twelve PCA
# decompositions and of StatMax2v for grids 8x8, 16x16, 32x32.
#   bench/model.sh [<build dir>] [<StatMax2v calls, default 1000000>]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
calls=${2:-1000000}
cmake --build "$build" -j2 --target corvane-bench-model >/dev/null
echo "# $(date -u '+%Y-%m-%d %H:%M UTC') $(uname -m) $(nproc) cpus, build type $(grep -m1 CMAKE_BUILD_TYPE: "$build/CMakeCache.txt" | cut -d= -f2)"
"$build/corvane-bench-model" "$root/examples/NORMTBL/" "$calls"
