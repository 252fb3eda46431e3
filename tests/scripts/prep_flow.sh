#!/usr/bin/env bash
# Placement and routing: the shipped c432 placed again (also with the settings for large
# circuits) is legal and its wirelength is well below a random legal placement's; routing
# trees are trees rooted at the source, reach every sink in the net file's order and have
# only horizontal and vertical edges, for hand-made cases and for every shipped example;
# a failing step of prepare-circuit leaves the circuit's folder as it was.
set -euo pipefail
src=$1 build=$2
work=$build/tests/prep_flow
rm -rf "$work" && mkdir -p "$work"
py=$src/tests/scripts
fails() { if "$@"; then echo "FAIL: succeeded: $*"; exit 1; fi; }
fix=$src/tests/data/prep
ex=$src/examples

# Hand-made routing cases: a net without sinks, straight and L-shaped nets, pins sharing a
# place (two sinks, a sink on the source), a cross needing Steiner points, a 40-sink net.
"$build/corvane-route" "$fix/route_cases.net" "$work/cases.tre" >"$work/cases.out" 2>"$work/cases.err"
python3 "$py/check_tree.py" "$fix/route_cases.net" "$work/cases.tre"
grep -q "route_cases.net:29: net netnosource has no source" "$work/cases.err"
fails grep -q "TREE netnosource" "$work/cases.tre"
# The cross has a rectilinear Steiner minimum tree of length 80.
awk '/^TREE netcross/{f=1} f&&/^ENDTREE/{exit} f' "$work/cases.tre" > "$work/cross.tre"
python3 - "$work/cross.tre" <<'PY'
import sys
pins = {int(t[1]): t for t in (l.split() for l in open(sys.argv[1])) if t[0] == "Pin"}
length = sum(abs(int(p[3]) - int(pins[int(p[5])][3])) + abs(int(p[4]) - int(pins[int(p[5])][4]))
             for p in pins.values() if p[5] != "0")
assert length == 800000, "cross routed with length %d" % length
PY

# c432 placed again from the shipped netlist, with the intermediate files kept.
mkdir -p "$work/wd/DATA/c432"
cp -r "$ex/LIB" "$work/wd/"
cp "$ex/DATA/c432/c432.bench" "$ex/DATA/c432/c432.bench.gates" "$work/wd/DATA/c432/"
"$src/tools/prepare-circuit" --bin "$build" --keep --skip-map c432 "$work/wd" 2>"$work/prep.log" \
  || { cat "$work/prep.log"; exit 1; }
d=$work/wd/DATA/c432
placed=$(python3 "$py/check_place.py" "$d/c432.bench.aux" "$d/out.pl")
echo "$placed"
"$build/corvane-place" --random "$d/c432.bench.aux" "$work/random.pl" >/dev/null 2>&1
random=$(python3 "$py/check_place.py" "$d/c432.bench.aux" "$work/random.pl")
echo "$random"
python3 - "${placed##* }" "${random##* }" <<'PY'
import sys
placed, random = float(sys.argv[1]), float(sys.argv[2])
assert placed < 0.5 * random, "placed HPWL %g is not well below random %g" % (placed, random)
PY
# The settings for large circuits, forced on a small one: legal, and well below random.
"$build/corvane-place" --large "$d/c432.bench.aux" "$work/large.pl" >/dev/null 2>&1
large=$(python3 "$py/check_place.py" "$d/c432.bench.aux" "$work/large.pl")
python3 - "${large##* }" "${random##* }" <<'PY'
import sys
large, random = float(sys.argv[1]), float(sys.argv[2])
assert large < 0.5 * random, "HPWL %g with --large is not well below random %g" % (large, random)
PY
python3 "$py/check_tree.py" "$d/c432.net" "$d/c432.tre"
# The run is deterministic.
"$build/corvane-place" "$d/c432.bench.aux" "$work/again.pl" >/dev/null 2>&1
cmp "$d/out.pl" "$work/again.pl"

# Every shipped example: its trees match the router input made from its netlist and
# placement.
for dir in "$ex"/DATA/*/; do
  c=$(basename "$dir")
  [ -f "$dir/$c.tre" ] || continue
  mkdir -p "$work/ex/DATA/$c"
  cp -r "$ex/LIB" "$work/ex/"
  cp "$dir/$c.bench" "$dir/$c.bench.gates" "$dir/out.pl" "$work/ex/DATA/$c/"
  (cd "$work/ex" && "$build/corvane" "$c" -C -router >/dev/null)
  python3 "$py/check_tree.py" "$work/ex/DATA/$c/$c.net" "$dir/$c.tre"
done

# A failing step leaves DATA/<ckt>/ untouched: a placer that fails.
mkdir -p "$work/badbin"
ln -s "$build/corvane" "$build/corvane-route" "$build/corvane-captable" "$work/badbin/"
printf '#!/bin/sh\necho "placer broke" >&2\nexit 1\n' > "$work/badbin/corvane-place"
chmod +x "$work/badbin/corvane-place"
before=$(cd "$d" && ls && cat out.pl c432.tre c432.bench | cksum)
if "$src/tools/prepare-circuit" --bin "$work/badbin" --skip-map c432 "$work/wd" 2>"$work/bad.log"; then
  echo "FAIL: prepare-circuit succeeded with a failing placer"; exit 1
fi
grep -q "placer broke" "$work/bad.log"
grep -q "prepare-circuit: error: placement failed" "$work/bad.log"
[ "$before" = "$(cd "$d" && ls && cat out.pl c432.tre c432.bench | cksum)" ]
# A missing source leaves no folder behind.
fails "$src/tools/prepare-circuit" --bin "$build" "$work/none.bench" ghost "$work/wd" 2>/dev/null
[ ! -e "$work/wd/DATA/ghost" ]

# Malformed placer and router input: file, line and what was expected.
printf 'NET a\n  Source x 1.0 oops cell PAD\nENDNET\n' > "$work/bad.net"
fails "$build/corvane-route" "$work/bad.net" "$work/bad.tre" 2>"$work/err"
grep -q 'bad.net:2: expected a y coordinate, found "oops"' "$work/err"
[ ! -e "$work/bad.tre" ]
sed 's/^NetDegree : 3$/NetDegree : x/' "$d/c432.bench.nets" > "$d/c432.bench.nets.bad"
mv "$d/c432.bench.nets.bad" "$d/c432.bench.nets"
fails "$build/corvane-place" "$d/c432.bench.aux" "$work/bad.pl" 2>"$work/err"
grep -q 'c432.bench.nets:[0-9]*: expected a pin count, found "x"' "$work/err"
echo "all placement and routing checks passed"
