#!/usr/bin/env bash
# Rewrites every golden set from a build, after a reviewed change of output:
#
#   tests/golden/bless.sh [build dir] [--bench <working dir>]
#
# The build folder (default build/, configured with -DCORVANE_TESTS=ON from this
# source tree) provides corvane and test_export. The sets, each compared and blessed by
# tests/support/golden_compare.py under the RULE file in its folder:
#   tests/golden/c17       "-C" conversions of c17   ExportGolden.* in tests/export
#   tests/golden/stat_c17  "-stat" on c17            tests/scripts/stat_golden.sh
#   tests/golden/stat      "-stat", grids 4, 8, 16   tests/scripts/stat_grid_golden.sh
#   tests/golden/monte     "-mc", "-conv", "-v"      tests/scripts/monte_golden.sh
#   tests/golden/opt_c17   "-opt" on c17             tests/scripts/opt_golden.sh
#   bench/stat-golden      "-stat" on s38584, mult64 bench/stat_golden.sh
# The last only with --bench <working dir>, a folder holding LIB/, NORMTBL/ and those
# circuits prepared (bench/stat-golden/README.md); it takes minutes.
# A golden file equal to the new output under its rule is left untouched, so the
# closing "git status" lists only the files whose output really changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
build=$root/build
bench_work=""
while [ $# -gt 0 ]; do
  case $1 in
    --bench) [ $# -ge 2 ] || usage; bench_work=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "bless.sh: unknown option $1" >&2; usage ;;
    *) build=$1; shift ;;
  esac
done
[ -d "$build" ] || { echo "$build: no such build folder" >&2; exit 2; }
build=$(cd "$build" && pwd)
# test_export writes into the source tree it was compiled for.
configured=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ "$(cd "${configured:-/nonexistent}" 2>/dev/null && pwd -P)" != "$(cd "$root" && pwd -P)" ]; then
  echo "$build/CMakeCache.txt: expected a build of $root, found one of ${configured:-nothing}" >&2
  exit 2
fi
for exe in "$build/corvane" "$build/tests/test_export"; do
  [ -x "$exe" ] || { echo "$exe: not built; expected a build configured with -DCORVANE_TESTS=ON" >&2; exit 2; }
done
if [ -n "$bench_work" ]; then
  [ -d "$bench_work" ] || { echo "$bench_work: no such working directory for --bench" >&2; exit 2; }
fi

export CORVANE_BLESS=1
fail=0
step() {  # name, command...
  local name=$1
  shift
  echo "== $name"
  "$@" || { echo "FAIL blessing $name (status $?)"; fail=1; }
}
step tests/golden/c17 "$build/tests/test_export" --gtest_filter='ExportGolden.*'
step tests/golden/stat_c17 bash "$root/tests/scripts/stat_golden.sh" "$root" "$build"
step tests/golden/stat bash "$root/tests/scripts/stat_grid_golden.sh" "$root" "$build"
step tests/golden/monte bash "$root/tests/scripts/monte_golden.sh" "$root" "$build"
step tests/golden/opt_c17 bash "$root/tests/scripts/opt_golden.sh" "$root" "$build"
if [ -n "$bench_work" ]; then
  step bench/stat-golden env CIRCUITS="s38584 mult64" GRIDS="4 8 16" \
    bash "$root/bench/stat_golden.sh" "$root/bench/stat-golden" "$build" "$bench_work"
fi
echo "== changed golden files (git status)"
git -C "$root" status --short -- tests/golden bench/stat-golden
exit $fail
