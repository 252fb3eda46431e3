#!/usr/bin/env bash
# End-to-end regression of "-stat" on c17: the report on standard output and the
# two files written into the working directory (circuit.flp, circuit.ptrace)
# against tests/golden/stat_c17/, compared under the RULE there (byte for byte but
# for the elapsed-time line), with CORVANE_THREADS=1 and with the default thread
# count. With CORVANE_BLESS=1 the golden files are rewritten from the one-thread run
# instead (only after reviewing the change; tests/golden/bless.sh).
# Usage: stat_golden.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
golden=$src/tests/golden/stat_c17
source "$src/tests/support/scratch_workdir.bash"
scratch_workdir "$src" c17
thread_counts="1 default"
[ "${CORVANE_BLESS:-0}" = 1 ] && thread_counts=1
fail=0
for threads in $thread_counts; do
  (cd "$work" && if [ "$threads" != default ]; then export CORVANE_THREADS=$threads; fi &&
     "$build/corvane" c17 -T -stat 4 4 3 1 300 > report.txt)
  pairs=()
  for f in report.txt circuit.flp circuit.ptrace; do pairs+=("$golden/$f" "$work/$f"); done
  python3 "$src/tests/support/golden_compare.py" "${pairs[@]}" ||
    { echo "FAIL stat c17 ($threads threads)"; fail=1; }
done
[ $fail -eq 0 ] && echo "stat c17 golden: ok"
exit $fail
