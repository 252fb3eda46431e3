#!/bin/bash
# The -T path up to the analysis objects: normal tables and the variation
# model's argument checks, end to end through the driver.
set -uo pipefail
src=$1
build=$2
exe="$build/corvane"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/examples/LIB" "$src/examples/DATA" "$work/"
cd "$work"
wd=$(pwd -P)
fail=0

# expect <name> <status> <text expected in the output> -- <args...>
expect() {
  local name=$1 status=$2 text=$3
  shift 4
  local out rc
  out=$("$exe" "$@" 2>&1)
  rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: status $rc (want $status), output:"
    echo "$out" | head -5
    fail=1
  fi
}

# No table folder at all.
expect missing-cdf 1 "can't find the normal table $wd/NORMTBL/norm01.table; corvane-normtbl NORMTBL" -- c17 -T -stat 4 4 3 1 300

# The density table missing: the cumulative one is read first.
mkdir NORMTBL
"$build/corvane-normtbl" NORMTBL
mv NORMTBL/pdfnorm01.table pdf.keep
expect missing-pdf 1 "can't find the normal table $wd/NORMTBL/pdfnorm01.table" -- c17 -T -stat 4 4 3 1 300
mv pdf.keep NORMTBL/pdfnorm01.table

# A short table is an error naming the file, not a silent zero fill.
cp NORMTBL/norm01.table cdf.keep
head -n 300 cdf.keep > NORMTBL/norm01.table
expect short-table 1 "$wd/NORMTBL/norm01.table: expected 301 numbers, found 300" -- c17 -T -stat 4 4 3 1 300
{ cat cdf.keep; echo 1.0; } > NORMTBL/norm01.table
expect long-table 1 "$wd/NORMTBL/norm01.table:302: expected 301 numbers, found more" -- c17 -T -stat 4 4 3 1 300
sed '5s/.*/0.5O/' cdf.keep > NORMTBL/norm01.table
expect bad-token 1 "$wd/NORMTBL/norm01.table:5: expected a number, found \"0.5O\"" -- c17 -T -stat 4 4 3 1 300
cp cdf.keep NORMTBL/norm01.table

# A negative numlevel is a command-line error.
expect negative-numlevel 2 "<numlevel>: expected 0 to 3 for a 4 x 4 grid" -- c17 -T -stat 4 4 -1 1 300

# Above log2(gridsizeX) + 1: the usage text, before the tables are read.
rm -r NORMTBL
expect level-bound 2 "Usage:" -- c17 -T -stat 4 4 4 1 300

exit $fail
