#!/usr/bin/env bash
# Byte-for-byte regression of "-stat" on circuits too large to keep in the repository:
# the report on standard output, circuit.flp and circuit.ptrace of this build against
# those of a reference, with one worker thread and with the default thread count. The
# only line allowed to differ is the "STAT time elapsed" line.
#
#   bench/stat_golden.sh <reference> [build dir] [working dir]
#
# <reference> is a corvane executable, a folder of outputs this script wrote before
# (kept with REF_KEEP=<folder>), or a commit, which is then built in a scratch worktree.
# The working directory (default examples/) must hold LIB/, NORMTBL/ and the prepared
# circuits of CIRCUITS (default "c432 c6288 s5378 s38584"; bench/stat_bench.sh prepares
# the missing ones) for every grid G of GRIDS (default "4 8 16"), run as
# "corvane <ckt> -T -stat G G log2(G)+1 1 300". Prints one line per case and exits
# non-zero on the first set of differences.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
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

run_case() {  # executable, output folder, circuit, grid, thread count ("" = default)
  local bin=$1 out=$2 c=$3 g=$4 threads=$5
  local levels
  levels=$(awk -v g="$g" 'BEGIN { l = 0; while (2 ^ l < g) l++; print l + 1 }')
  mkdir -p "$out"
  ln -sfn "$work/LIB" "$out/LIB"
  ln -sfn "$work/NORMTBL" "$out/NORMTBL"
  ln -sfn "$work/DATA" "$out/DATA"
  (cd "$out" && if [ -n "$threads" ]; then export CORVANE_THREADS=$threads; fi &&
     "$bin" "$c" -T -stat "$g" "$g" "$levels" 1 300 > report.txt)
  rm -f "$out/LIB" "$out/NORMTBL" "$out/DATA"
}

same() {  # reference folder, this folder
  local f
  for f in circuit.flp circuit.ptrace; do cmp -s "$1/$f" "$2/$f" || { echo "$f differs"; return 1; }; done
  cmp -s <(grep -v '^STAT time elapsed' "$1/report.txt") <(grep -v '^STAT time elapsed' "$2/report.txt") ||
    { diff <(grep -v '^STAT time elapsed' "$1/report.txt") <(grep -v '^STAT time elapsed' "$2/report.txt") | head; return 1; }
}

fail=0
for c in $circuits; do
  [ -f "$work/DATA/$c/$c.tre" ] || { echo "$work/DATA/$c: not prepared (run bench/stat_bench.sh)" >&2; exit 2; }
  for g in $grids; do
    ref=$refout/${c}_$g
    [ -n "$refbin" ] && [ ! -f "$ref/report.txt" ] && run_case "$refbin" "$ref" "$c" "$g" 1
    for threads in 1 ""; do
      mine=$tmp/mine/${c}_${g}_${threads:-all}
      run_case "$build/corvane" "$mine" "$c" "$g" "$threads"
      if same "$ref" "$mine"; then
        echo "ok   $c grid $g threads ${threads:-all}"
      else
        echo "FAIL $c grid $g threads ${threads:-all}"; fail=1
      fi
    done
  done
done
exit $fail
