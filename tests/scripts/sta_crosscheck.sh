#!/usr/bin/env bash
# The exported Liberty library, Verilog netlists and SPEF parasitics read without
# an error or warning by an independent timer (OpenSTA, installed by
# scripts/setup-check), which finds the nominal longest path of c17, s27 and cnt2
# within 10 % of the analyser's own.
# Usage: sta_crosscheck.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
if ! command -v sta >/dev/null; then
  echo "OpenSTA (sta) is not installed: run scripts/setup-check"
  exit 1
fi
out=$("$src/bench/crosscheck" --build "$build" --dir "$src/examples" --no-paths c17 s27 cnt2)
echo "$out"
awk '/^circuit/ { table = 1; next }
     table && NF == 8 {
       n++
       if ($8 != 0 || $5 < 0.9 || $5 > 1.1) { print "out of band: " $0; bad = 1 }
     }
     END { if (n != 3) { print "expected 3 circuits, found " n; bad = 1 }; exit bad }' <<<"$out"
