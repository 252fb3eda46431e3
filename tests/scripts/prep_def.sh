#!/usr/bin/env bash
# Placement in DEF: a prepared circuit written as LEF and DEF and read back by
# prepare-circuit --def gives the same placement and the same analysis to the last digit;
# a DEF that does not fit the netlist is refused naming its line.
set -euo pipefail
src=$1 build=$2
work=$build/tests/prep_def
rm -rf "$work" && mkdir -p "$work/a/DATA" "$work/b/DATA/s27"
for d in a b; do cp -r "$src/examples/LIB" "$src/examples/NORMTBL" "$work/$d/"; done
cp -r "$src/examples/DATA/s27" "$work/a/DATA/"
cp "$src/examples/DATA/s27/s27.bench" "$src/examples/DATA/s27/s27.bench.gates" "$work/b/DATA/s27/"
stat() { (cd "$1" && "$build/corvane" s27 -T -stat 4 4 3 1 300) | grep -v 'time elapsed'; }

(cd "$work/a" && "$build/corvane-def" write s27 "$work/cells.lef" "$work/s27.def") 2>/dev/null
grep -q '^MACRO NAND_X1$' "$work/cells.lef"
grep -q '^UNITS DISTANCE MICRONS 6000 ;$' "$work/s27.def"
"$src/tools/prepare-circuit" --bin "$build" --verify --skip-map --def "$work/s27.def" s27 "$work/b" 2>"$work/prep.log" \
  || { cat "$work/prep.log"; exit 1; }
grep -q "placing from $work/s27.def" "$work/prep.log"
diff <(tail -n +5 "$work/a/DATA/s27/out.pl" | sort) <(tail -n +5 "$work/b/DATA/s27/out.pl" | sort)
diff <(stat "$work/a") <(stat "$work/b")

# Refusals, each with its DEF line.
bad() {  # bad <name> <sed script> <message>
  sed "$2" "$work/s27.def" > "$work/$1.def"
  if (cd "$work/b" && "$build/corvane-def" read s27 "$work/$1.def" "$work/$1.pl") 2>"$work/$1.err"; then
    echo "FAIL: $1 accepted"; exit 1
  fi
  grep -qF "$1.def:$3" "$work/$1.err" || { cat "$work/$1.err"; echo "FAIL: $1: expected $3"; exit 1; }
}
bad stranger 's/^  - G17 NAND_X1/  - G99 NAND_X1/' "10: component G99 is not a gate of the netlist"
bad unplaced '/^  - G5 DFF/d' "9: gate G5 of the netlist has no location; expected a COMPONENTS entry for it"
bad unknown 's/^  - G17 NAND_X1/  - G17 NAND_X3/' "10: component G17 is of cell \"NAND_X3\", which is not in the cell library"
bad resized 's/^  - G17 NAND_X1/  - G17 NAND_X2/' "10: component G17 is of cell NAND_X2; the netlist's gate G17 is nand_x1"
bad noplace 's/^  - G17 NAND_X1 + PLACED ( 0 20000 ) N ;/  - G17 NAND_X1 ;/' "10: component G17 has no location"
bad turned 's/^\(  - G17 NAND_X1 .*\) N ;/\1 E ;/' "10: component G17 has orientation \"E\""
bad nounits '/^UNITS/d' " no UNITS DISTANCE MICRONS statement"
bad badnumber 's/( 0 20000 )/( 0 2e4 )/' "10: expected a y coordinate (a whole number), found \"2e4\""
# Through the flow: the circuit's folder stays as it was.
before=$(cat "$work/b/DATA/s27/out.pl" | cksum)
if "$src/tools/prepare-circuit" --bin "$build" --skip-map --def "$work/stranger.def" s27 "$work/b" 2>"$work/prep.log"; then
  echo "FAIL: prepare-circuit accepted a DEF of another netlist"; exit 1
fi
grep -qF "stranger.def:10: component G99 is not a gate of the netlist" "$work/prep.log"
[ "$before" = "$(cat "$work/b/DATA/s27/out.pl" | cksum)" ]
echo "DEF round trip and refusals passed"
