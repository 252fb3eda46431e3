#!/usr/bin/env bash
# End-to-end regression of "-opt" on c17 with two small configurations
# (tests/golden/opt_c17/ga.cfg: generational replacement; ga2.cfg: replacement in
# place, dominance by distance, pruning): the exit status and the whole standard
# output, compared under tests/golden/opt_c17/RULE (byte for byte) with report.txt
# and report2.txt there, with CORVANE_THREADS=1 and with the default thread count.
# The optimiser draws from the unseeded rand(), so a run repeats exactly; it prints
# no elapsed time. With CORVANE_BLESS=1 the golden reports are rewritten from the
# one-thread runs instead (only after reviewing the change; tests/golden/bless.sh).
# Usage: opt_golden.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
golden=$src/tests/golden/opt_c17
source "$src/tests/support/scratch_workdir.bash"
scratch_workdir "$src" c17
thread_counts="1 default"
[ "${CORVANE_BLESS:-0}" = 1 ] && thread_counts=1
bad=0
for threads in $thread_counts; do
  for run in ga:report ga2:report2; do
    cfg=${run%%:*}
    out=${run##*:}
    (cd "$work" && if [ "$threads" != default ]; then export CORVANE_THREADS=$threads; fi &&
       "$build/corvane" c17 -T -opt 4 4 3 1 300 "$golden/$cfg.cfg" > "$out.txt")
    python3 "$src/tests/support/golden_compare.py" "$golden/$out.txt" "$work/$out.txt" ||
      { echo "FAIL opt c17 $cfg.cfg ($threads threads)"; bad=1; }
  done
done
[ "$bad" = 0 ] && echo "opt c17 golden: ok"
exit "$bad"
