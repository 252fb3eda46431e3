#!/usr/bin/env bash
# Byte-for-byte regression of "-stat" on circuits too large to keep in the repository:
# the report on standard output, circuit.flp and circuit.ptrace of this build against
# those of a reference, with one worker thread and with the default thread count,
# compared by tests/support/golden_compare.py under the RULE kept with the reference.
#
#   bench/stat_golden.sh <reference> [build dir] [working dir]
#
# <reference> is a folder of kept outputs with a RULE file in it (bench/stat-golden,
# tests/golden/stat, or a folder this script wrote with REF_KEEP=<folder>), a corvane
# executable or a commit, which is then built in a scratch worktree; the outputs of an
# executable or a commit are compared under bench/stat-golden/RULE (only the "STAT time
# elapsed" line may differ). With CORVANE_BLESS=1 and a folder as the reference, the
# folder's outputs are rewritten from this build's one-thread runs instead.
# The working directory (default examples/) must hold LIB/, NORMTBL/ and the prepared
# circuits of CIRCUITS (default "c432 c6288 s5378 s38584"; bench/stat_bench.sh prepares
# the missing ones) for every grid G of GRIDS (default "4 8 16"), run as
# "corvane <ckt> -T -stat G G log2(G)+1 1 300". Prints one line per case, with the
# differing lines of a failed case, and exits non-zero when a case failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
reference=$1
build=$(cd "${2:-$root/build}" && pwd)
work=$(cd "${3:-$root/examples}" && pwd)
circuits=${CIRCUITS:-"c432 c6288 s5378 s38584"}
grids=${GRIDS:-"4 8 16"}

tmp=$(mktemp -d)
cleanup() {
  if [ -n "${refwt:-}" ]; then git -C "$root" worktree remove --force "$refwt" >/dev/null 2>&1 || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

refout=${REF_KEEP:-$tmp/ref}
refbin=""
if [ -d "$reference" ] && [ ! -x "$reference/corvane" ]; then
  refout=$reference                       # outputs kept from an earlier run
elif [ -x "$reference" ] && [ -f "$reference" ]; then
  refbin=$(cd "$(dirname "$reference")" && pwd)/$(basename "$reference")
elif [ -x "$reference/corvane" ]; then
  refbin=$(cd "$reference" && pwd)/corvane
else
  commit=$(git -C "$root" rev-parse --verify "$reference^{commit}")
  refwt=$tmp/refsrc
  git -C "$root" worktree add --detach "$refwt" "$commit" >/dev/null
  echo "building reference $commit ..." >&2
  cmake -S "$refwt" -B "$tmp/refbuild" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$tmp/refbuild" --target corvane -j "$(nproc)" >/dev/null
  refbin=$tmp/refbuild/corvane
fi
bless=${CORVANE_BLESS:-0}
thread_counts="1 default"
if [ "$bless" = 1 ]; then
  [ -z "$refbin" ] || { echo "CORVANE_BLESS=1: expected a folder of kept outputs as the reference, found $reference" >&2; exit 2; }
  thread_counts=1
fi
if [ -n "$refbin" ]; then
  mkdir -p "$refout"
  [ -f "$refout/RULE" ] || cp "$root/bench/stat-golden/RULE" "$refout/RULE"
fi

run_case() {  # executable, output folder, circuit, grid, thread count ("default": not set)
  local bin=$1 out=$2 c=$3 g=$4 threads=$5
  local levels
  levels=$(awk -v g="$g" 'BEGIN { l = 0; while (2 ^ l < g) l++; print l + 1 }')
  mkdir -p "$out"
  ln -sfn "$work/LIB" "$out/LIB"
  ln -sfn "$work/NORMTBL" "$out/NORMTBL"
  ln -sfn "$work/DATA" "$out/DATA"
  (cd "$out" && if [ "$threads" != default ]; then export CORVANE_THREADS=$threads; fi &&
     "$bin" "$c" -T -stat "$g" "$g" "$levels" 1 300 > report.txt)
  rm -f "$out/LIB" "$out/NORMTBL" "$out/DATA"
}

fail=0
for c in $circuits; do
  [ -f "$work/DATA/$c/$c.tre" ] || { echo "$work/DATA/$c: not prepared (run bench/stat_bench.sh)" >&2; exit 2; }
  for g in $grids; do
    ref=$refout/${c}_$g
    [ -n "$refbin" ] && [ ! -f "$ref/report.txt" ] && run_case "$refbin" "$ref" "$c" "$g" 1
    for threads in $thread_counts; do
      mine=$tmp/mine/${c}_${g}_$threads
      run_case "$build/corvane" "$mine" "$c" "$g" "$threads"
      pairs=()
      for f in report.txt circuit.flp circuit.ptrace; do pairs+=("$ref/$f" "$mine/$f"); done
      if python3 "$root/tests/support/golden_compare.py" "${pairs[@]}"; then
        echo "ok   $c grid $g threads $threads"
      else
        echo "FAIL $c grid $g threads $threads"; fail=1
      fi
    done
  done
done
exit $fail
