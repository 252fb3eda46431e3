#!/usr/bin/env bash
# "-stat" on c432, c6288 and s5378 at grids 4, 8 and 16: report, circuit.flp and
# circuit.ptrace byte for byte against tests/golden/stat/ (all but the elapsed-time
# line), with one worker thread and with the default thread count.
# Usage: stat_grid_golden.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
CIRCUITS="c432 c6288 s5378" GRIDS="4 8 16" \
  bash "$src/bench/stat_golden.sh" "$src/tests/golden/stat" "$build" "$src/examples"
