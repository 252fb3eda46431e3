#!/usr/bin/env bash
# tools/plot-pareto on the saved output of an "-opt" run (the c17 golden report,
# whose final archive holds 8 genes among many more gene reports of the
# generations): one point per archive gene, a PNG written, standard input
# accepted; an output without a final archive is refused. Skipped without gnuplot.
# Usage: plot_pareto.sh <source dir> <build dir>
set -uo pipefail
src=$1
tool=$src/tools/plot-pareto
report=$src/tests/golden/opt_c17/report.txt
command -v gnuplot >/dev/null || { echo "plot pareto: gnuplot not installed, skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0
fail() { echo "plot pareto: $*"; bad=1; }

want=$(sed -n 's/^Best Genes collected:\([0-9]*\)$/\1/p' "$report")
[ "$want" = 8 ] || fail "the golden report no longer ends with 8 archive genes ($want)"
out=$("$tool" "$report" "$work/a.png" c17) || fail "status $? on the golden report"
[ "$out" = "$work/a.png: $want archive genes" ] || fail "expected $want archive genes, got: $out"
[ "$(head -c 4 "$work/a.png" | od -An -c | tr -d ' ')" = '211PNG' ] || fail "a.png is not a PNG"
out=$("$tool" - "$work/b.png" < "$report") || fail "status $? reading standard input"
[ -s "$work/b.png" ] || fail "nothing drawn from standard input"

# Generations but no final archive (a run cut short): refused, nothing drawn.
sed '/^Best Genes collected:/,$d' "$report" > "$work/cut.txt"
if "$tool" "$work/cut.txt" "$work/c.png" 2> "$work/err.txt"; then fail "a run without a final archive was drawn"; fi
grep -q 'no archive genes' "$work/err.txt" || fail "no message for a run without archive: $(cat "$work/err.txt")"
[ ! -e "$work/c.png" ] || fail "c.png written for a run without archive"
[ "$bad" = 0 ] && echo "plot pareto: ok"
exit "$bad"
