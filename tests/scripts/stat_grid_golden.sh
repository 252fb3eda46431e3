#!/usr/bin/env bash
# "-stat" on c432, c6288 and s5378 at grids 4, 8 and 16: report, circuit.flp and
# circuit.ptrace against tests/golden/stat/, compared under the RULE there (byte for
# byte but for the elapsed-time line), with one worker thread and with the default
# thread count. With CORVANE_BLESS=1 the golden files are rewritten from the
# one-thread runs instead (only after reviewing the change; tests/golden/bless.sh).
# Usage: stat_grid_golden.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
CIRCUITS="c432 c6288 s5378" GRIDS="4 8 16" \
  bash "$src/bench/stat_golden.sh" "$src/tests/golden/stat" "$build" "$src/examples"
