#!/usr/bin/env bash
# End-to-end regression of "-opt" on c17 with two small configurations
# (tests/golden/opt_c17/ga.cfg: generational replacement; ga2.cfg: replacement in
# place, dominance by distance, pruning): the whole standard output and the exit
# status, compared exactly against report.txt and report2.txt there. The
# optimiser draws from the unseeded rand(), so a run repeats exactly; it prints
# no elapsed time. With CORVANE_BLESS=1 the golden reports are rewritten from
# this run instead (only after reviewing the change).
# Usage: opt_golden.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
golden=$src/tests/golden/opt_c17
source "$src/tests/support/scratch_workdir.bash"
scratch_workdir "$src" c17
bad=0
for run in ga:report ga2:report2; do
  cfg=${run%%:*}
  out=${run##*:}
  (cd "$work" && "$build/corvane" c17 -T -opt 4 4 3 1 300 "$golden/$cfg.cfg" > "$out.txt")
  if [ "${CORVANE_BLESS:-0}" = 1 ]; then
    cp "$work/$out.txt" "$golden/$out.txt"
    echo "blessed $golden/$out.txt"
  elif ! cmp -s "$golden/$out.txt" "$work/$out.txt"; then
    diff "$golden/$out.txt" "$work/$out.txt" | head -40
    echo "opt c17 golden: $cfg.cfg output differs"
    bad=1
  fi
done
[ "$bad" = 0 ] && echo "opt c17 golden: ok"
exit "$bad"
