#!/usr/bin/env bash
# tools/plot-layout on the --json file of a -stat run with --paths 2: a PNG is
# written and the tool counts every gate and both paths; a JSON without a timing
# report is refused and nothing is drawn. Skipped without gnuplot.
# Usage: plot_layout.sh <source dir> <build dir>
set -uo pipefail
src=$1
build=$2
tool=$src/tools/plot-layout
command -v gnuplot >/dev/null || { echo "plot layout: gnuplot not installed, skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0
fail() { echo "plot layout: $*"; bad=1; }
mkdir "$work/wd"
for d in LIB DATA NORMTBL; do ln -s "$src/examples/$d" "$work/wd/$d"; done

"$build/corvane" --workdir "$work/wd" --json "$work/s27.json" --paths 2 s27 -T -stat 2 2 2 1 300 >/dev/null 2>&1 ||
  fail "corvane status $?"
out=$("$tool" "$work/s27.json" "$work/s27.png" 2>/dev/null) || fail "status $? on the s27 run"
gates=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["results"]["timing_report"]["gates"]))' "$work/s27.json")
case $out in "$work/s27.png: $gates gates, 2 paths"*) ;; *) fail "expected $gates gates and 2 paths, got: $out" ;; esac
[ "$(head -c 4 "$work/s27.png" | od -An -c | tr -d ' ')" = '211PNG' ] || fail "s27.png is not a PNG"

# The JSON of a run without a timing report (a Monte Carlo run): refused.
"$build/corvane" --workdir "$work/wd" --json "$work/mc.json" s27 -T -mc 2 2 2 1 300 5 >/dev/null 2>&1
if "$tool" "$work/mc.json" "$work/mc.png" 2> "$work/err.txt"; then fail "a run without a timing report was drawn"; fi
grep -q 'no timing_report' "$work/err.txt" || fail "no message for a run without timing report: $(cat "$work/err.txt")"
[ ! -e "$work/mc.png" ] || fail "mc.png written for a run without timing report"
[ "$bad" = 0 ] && echo "plot layout: ok"
exit $bad
