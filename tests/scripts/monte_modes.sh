#!/bin/bash
# The sampling, sweep, sampler-test and corner modes end to end on c17: output
# formats, result files, repeatability and the refused arguments.
set -uo pipefail
src=$1
build=$2
exe="$build/corvane"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/examples/LIB" "$src/examples/DATA" "$src/examples/NORMTBL" "$work/"
cp -r "$src/tests/data/flat" "$work/DATA/"
cd "$work"
fail=0
num='-?[0-9.]+(e[-+][0-9]+)?'
report() { echo "FAIL $1"; fail=1; }

# run <name> <want status> <args...>: output in out.txt, standard error in err.txt.
run() {
  local name=$1 want=$2
  shift 2
  "$exe" "$@" >out.txt 2>err.txt </dev/null
  local rc=$?
  [ "$rc" -eq "$want" ] || { report "$name: status $rc, want $want"; head -5 out.txt err.txt; }
}

# -mc: a blank line, three summary lines with 9-digit figures, the processor time.
run mc 0 c17 -T -mc 4 4 3 1 300 20
grep -qxE "monte timing  mu:$num ps	 monte sigma:$num ps	 loop: 20" out.txt || report "mc timing line"
grep -qxE "monte dynamic mu:$num uw	 monte sigma:$num uw	 loop: 20" out.txt || report "mc dynamic line"
grep -qxE "monte leakage mu:$num uw	 monte sigma:$num uw	 loop: 20" out.txt || report "mc leakage line"
grep -qxE "Monte time elapsed: $num seconds" out.txt || report "mc time line"
grep -B1 "^monte timing" out.txt | head -1 | grep -qx "" || report "mc: no blank line before the summary"
tail -1 out.txt | grep -qx "Corvane ends." || report "mc closing line"
[ -s err.txt ] && report "mc: standard error is not a terminal, yet got: $(head -c 200 err.txt)"
for f in monte.rst leakage.rst dynamic.rst; do
  [ "$(grep -cxE -e "$num" $f)" -eq 20 ] || report "mc: $f does not hold 20 numbers"
done
# The printed mean is the mean of the file's values.
mu=$(sed -n 's/^monte timing  mu:\([^ ]*\) ps.*/\1/p' out.txt)
awk -v mu="$mu" '{ s += $1 } END { d = s / NR - mu; if (d < 0) d = -d; exit !(d <= 1e-4 * mu) }' monte.rst ||
  report "mc: mean of monte.rst differs from the printed $mu"
cp monte.rst first.rst
# Unseeded random(): a second run repeats every sample.
run mc-again 0 c17 -T -mc 4 4 3 1 300 20
cmp -s first.rst monte.rst || report "mc: a second run gave other samples"

# The thread count comes from CORVANE_THREADS; a value that is not a positive whole
# number is refused before anything is written.
rm -f monte.rst
CORVANE_THREADS=two "$exe" c17 -T -mc 4 4 3 1 300 5 >out.txt 2>err.txt </dev/null
[ $? -eq 2 ] || report "mc CORVANE_THREADS=two: status"
grep -qF 'environment variable CORVANE_THREADS: expected a whole number of threads from 1 to 4096, found "two"' out.txt err.txt ||
  report "mc CORVANE_THREADS=two: message"
[ -e monte.rst ] && report "mc CORVANE_THREADS=two: monte.rst written"
CORVANE_THREADS=3 run mc-threads 0 c17 -T -mc 4 4 3 1 300 20
cmp -s first.rst monte.rst || report "mc: three threads gave other samples than the default"

# One sample: no spread.
run mc-one 0 c17 -T -mc 4 4 3 1 300 1
grep -qE "^monte timing  mu:$num ps	 monte sigma:0 ps	 loop: 1$" out.txt || report "mc one sample: sigma not 0"

run mc0 0 c17 -T -mc0 4 4 3 1 300 10
grep -qxE "monte timing  mu:$num ps	 monte sigma:$num ps	 loop: 10" out.txt || report "mc0 timing line"
[ "$(wc -l <monte.rst)" -eq 10 ] || report "mc0: monte.rst lines"

run qmc 0 c17 -T -qmc 4 4 3 1 300 16
grep -qxE "monte timing  mu:$num ps	 monte sigma:$num ps	 loop: 16" out.txt || report "qmc timing line"
[ "$(wc -l <monte.rst)" -eq 16 ] || report "qmc: monte.rst lines"

# Refused counts: the message names the mode and the count.
run mc-zero 2 c17 -T -mc 4 4 3 1 300 0
grep -qF -- "<loop/monte>: expected a whole number of samples, at least 1, found \"0\"" err.txt || report "mc 0 message"
run qmc-few 2 c17 -T -qmc 4 4 3 1 300 8
grep -qF -- "<loop/monte>: expected a whole number of samples, at least 9, found \"8\"" err.txt || report "qmc 8 message"

# -v: 21 lines per device parameter, from mean*(1-var) to mean*(1+var).
run v 0 c17 -T -v 4 4 3 1 300 1
[ "$(wc -l <logDistribution.txt)" -eq 126 ] || report "v: logDistribution.txt is not 126 lines"
grep -qvxE -e "$num : $num : $num : $num" logDistribution.txt && report "v: a line not of the form x : delay : leakage : dynamic"
awk -F' : ' 'BEGIN { split("20 10 1 4.4 4.8 0.9", m, " "); split("0.1 0.1 0.1 0.0045 0.00416 0.11", v, " ") }
  { p = int((NR - 1) / 21) + 1; j = (NR - 1) % 21; want = m[p] * (1 - v[p]) + j * (2 * m[p] * v[p] / 20)
    d = $1 - want; if (d < 0) d = -d; if (d > 1e-5 * m[p]) { print "line " NR ": " $1 " want " want; bad = 1 } }
  END { exit bad }' logDistribution.txt || report "v: sweep values"
run v-ideal 0 c17 -T -v 4 4 3 1 300 0
[ "$(wc -l <logDistribution.txt)" -eq 126 ] || report "v ideal wires: lines"
run v-bad 2 c17 -T -v 4 4 3 1 300 2
grep -qF "<loop/monte>: expected the wire option 1 (nominal wires) or 0 (ideal wires), found \"2\"" err.txt ||
  report "v 2: message"

# -mct: the same cell twice is fully correlated.
"$exe" c17 -T -mct 4 4 3 1 300 2000 >out.txt 2>err.txt <<<"5 0x5"
[ $? -eq 0 ] || report "mct: status"
head -1 out.txt | grep -qx "grid to test.." || report "mct: prompt"
grep -qxF "grid1: grid2: W:" out.txt || report "mct: prompts and W label"
awk 'NR == 5 || NR == 9 { if ($1 < 0.999 || $1 > 1.001) bad = 1 } END { exit bad }' out.txt || report "mct: correlation of a cell with itself"
sed -n 6p out.txt | grep -qx "L:" || report "mct: L label"
"$exe" c17 -T -mct 4 4 3 1 300 100 >out.txt 2>err.txt <<<"3 16"
[ $? -eq 1 ] && grep -qF "standard input: grid2: grid cell 16 is outside the grid (cells 0 to 15)" err.txt || report "mct: cell outside the grid"
"$exe" c17 -T -mct 4 4 3 1 300 100 >out.txt 2>err.txt <<<"x3"
[ $? -eq 1 ] && grep -qF "standard input: grid1: expected a grid cell number, found \"x3\"" err.txt || report "mct: not a number"

# -conv: the nine summary lines.
run conv 0 c17 -T -conv 4 4 3 1 300
grep -qx "Structural worst case delay: " out.txt || report "conv: delay header"
grep -cxE "mean: $num sigma: $num" out.txt | grep -qx 3 || report "conv: mean lines"
grep -qxE "max: $num  min: $num" out.txt || report "conv: delay max/min line"
grep -cxE "max: $num min: $num" out.txt | grep -qx 2 || report "conv: power max/min lines"

# A circuit whose delay depends on no parameter (a flip-flop between zero-length
# wires, no timed gate): no spread at the corners nor over samples.
run conv-flat 0 flat -T -conv 1 1 1 1 300
grep -qx "mean: 0 sigma: 0" out.txt && grep -qx "max: 0  min: 0" out.txt || report "conv flat: spread"
run mc-flat 0 flat -T -mc 1 1 1 1 300 7
grep -qxF "monte timing  mu:0 ps	 monte sigma:0 ps	 loop: 7" out.txt || report "mc flat: spread"

exit $fail
