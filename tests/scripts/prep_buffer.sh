#!/usr/bin/env bash
# Buffering and drive sizing in the preparation flow: a hand-made circuit whose inverter
# drives 100 gates comes out with no net above the fanout limit, provably equivalent
# (every path crosses an even number of added inverters), and with a circuit delay far
# below the unbuffered flow's; drive sizing picks the expected sizes on a small
# capacitance table; a netlist with no net above the limit is left byte for byte alone;
# the second placement may start from the first.
set -euo pipefail
src=$1 build=$2
work=$build/tests/prep_buffer
rm -rf "$work" && mkdir -p "$work"
ex=$src/examples
prep() { "$src/tools/prepare-circuit" --bin "$build" "$@"; }

# fan100: a = INPUT, s = NOT(a) drives g0..g99 = NAND(s, b<i mod 10>); o<j> = NOR of two.
mkfan() {  # mkfan <working dir>
  mkdir -p "$1/DATA/fan100"
  cp -r "$ex/LIB" "$ex/NORMTBL" "$1/"
  python3 - "$1/DATA/fan100/fan100.bench" <<'PY'
import sys
lines = ["INPUT(a)"] + ["INPUT(b%d)" % i for i in range(10)]
lines += ["OUTPUT(o%d)" % j for j in range(50)]
lines += ["s = NOT(a)"] + ["g%d = NAND(s, b%d)" % (i, i % 10) for i in range(100)]
lines += ["o%d = NOR(g%d, g%d)" % (j, 2 * j, 2 * j + 1) for j in range(50)]
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
names = ["s"] + ["g%d" % i for i in range(100)] + ["o%d" % j for j in range(50)]
open(sys.argv[1] + ".gates", "w").write(
    "\n".join("%s %s_x1" % (n, {"s": "not", "g": "nand", "o": "nor"}[n[0]]) for n in names) + "\n")
PY
}
# Largest number of sinks (a primary output counts as one) on any net of a bench file.
maxfanout() {
  python3 - "$1" <<'PY'
import re, sys, collections
n = collections.Counter()
for line in open(sys.argv[1]):
    m = re.match(r"^\S+ = \w+\((.*)\)", line) or re.match(r"^OUTPUT\((.*)\)", line)
    if m:
        for f in m.group(1).split(", "):
            n[f] += 1
print(max(n.values()))
PY
}
delay() { (cd "$1" && "$build/corvane" fan100 -T -stat 4 4 3 1 300) | awk '/^timing mean:/{print $3}'; }

mkfan "$work/buf" && mkfan "$work/flat"
cp "$work/buf/DATA/fan100/fan100.bench" "$work/source.bench"
prep --verify --skip-map fan100 "$work/buf" 2>"$work/buf.log" || { cat "$work/buf.log"; exit 1; }
grep -q "cec: fan100.bench is equivalent to its source" "$work/buf.log"
prep --no-buffer --no-size --skip-map fan100 "$work/flat" 2>"$work/flat.log" \
  || { cat "$work/flat.log"; exit 1; }
b=$work/buf/DATA/fan100
[ "$(maxfanout "$work/source.bench")" = 100 ]
[ "$(maxfanout "$b/fan100.bench")" -le 16 ]
berkeley-abc -q "cec $work/source.bench $b/fan100.bench" | grep -q "Networks are equivalent"
# The proof fails on a tree with odd parity: one leaf fed from the root instead.
sed 's/^\(s_fo1\) = NOT(s_fo8)$/\1 = NOT(s)/' "$b/fan100.bench" > "$work/odd.bench"
if cmp -s "$work/odd.bench" "$b/fan100.bench"; then echo "FAIL: no tree leaf s_fo1 to break"; exit 1; fi
if "$src/tools/corvane-map" --equiv "$work/source.bench" "$work/odd.bench" 2>"$work/odd.log"; then
  echo "FAIL: an inverted tree branch was proved equivalent"; exit 1
fi
grep -Eq "Verification failed|NOT equivalent" "$work/odd.log"
# Two levels of inverters over seven clusters; the tree drivers are upsized.
[ "$(grep -c ' = NOT(' "$b/fan100.bench")" = 9 ]
grep -Eq '^s not_x(2|4|8|16)$' "$b/fan100.bench.gates"
(cd "$work/buf" && "$build/corvane" fan100 -C -router >/dev/null)
python3 "$src/tests/scripts/check_tree.py" "$b/fan100.net" "$b/fan100.tre"
buffered=$(delay "$work/buf") flat=$(delay "$work/flat")
echo "circuit delay: $buffered ps buffered, $flat ps unbuffered"
awk -v b="$buffered" -v f="$flat" 'BEGIN { exit !(b > 0 && b < 0.6 * f) }' \
  || { echo "FAIL: buffered delay $buffered ps is not far below $flat ps"; exit 1; }
# The second placement started from the first (--incremental): the eight inverters are
# placed among their pins, the rest keeps its place, the result is legal and as fast.
mkfan "$work/inc"
prep --incremental --keep --skip-map fan100 "$work/inc" 2>"$work/inc.log" || { cat "$work/inc.log"; exit 1; }
grep -q "151 cells keep their place from .*first.pl, 8 start beside their neighbours" "$work/inc.log"
i=$work/inc/DATA/fan100
python3 "$src/tests/scripts/check_place.py" --pads-moved "$i/fan100.bench.aux" "$i/out.pl" >/dev/null
cmp "$b/fan100.bench" "$i/fan100.bench"
inc=$(delay "$work/inc")
awk -v i="$inc" -v f="$flat" 'BEGIN { exit !(i > 0 && i < 0.6 * f) }' \
  || { echo "FAIL: delay $inc ps after the incremental placement is not far below $flat ps"; exit 1; }
# A malformed earlier placement is reported with its line.
printf 'UCLA pl 1.0\ns 1x 2 : N\n' > "$work/bad.pl"
if "$build/corvane-place" --from "$work/bad.pl" "$i/fan100.bench.aux" "$work/never.pl" 2>"$work/bad.err"; then
  echo "FAIL: a malformed earlier placement was accepted"; exit 1
fi
grep -q 'bad.pl:2: expected an x coordinate, found "1x"' "$work/bad.err"
# The fanout limit is an option.
mkfan "$work/f8"
prep --fanout 8 --skip-map fan100 "$work/f8" 2>/dev/null
[ "$(maxfanout "$work/f8/DATA/fan100/fan100.bench")" -le 8 ]

# Drive sizing on a capacitance table with round numbers and no wire: the driver d<n>
# of n size-1 inverters (input 1 fF) must keep load <= 4 x its input capacitance.
t=$work/size
mkdir -p "$t/DATA/sz"
{
  for s in 1 2 4 8 16; do echo "CIN NOT $s $s"; echo "CIN NOR $s $s"; echo "CIN NAND $s $((s * 3))"; done
  echo "CIN DFF 1 1"; echo "WIRE M1 0"; echo "WIRE M2 0"; echo "PO 2"
} > "$t/captable"
python3 - "$t/DATA/sz/sz.bench" <<'PY'
import sys
# driver -> (kind, number of size-1 inverter sinks, is a primary output, extra sinks)
drivers = {"d3": ("NOT", 3, 0, []), "d4": ("NOT", 4, 0, []), "d5": ("NOT", 5, 0, []),
           "d9": ("NOT", 9, 0, []), "d17": ("NOT", 17, 0, []), "d70": ("NOT", 70, 0, []),
           "n12": ("NAND", 12, 0, []), "n13": ("NAND", 13, 0, []), "p3": ("NOT", 3, 1, []),
           # f drives d17 (sized to 8 first) and two inverters: load 10 fF.
           "f": ("NOT", 2, 0, ["d17"])}
lines, gates = ["INPUT(a)", "OUTPUT(p3)"], []
for d, (kind, n, po, extra) in sorted(drivers.items()):
    src = "f" if d == "d17" else "a"
    lines.append("%s = %s(%s)" % (d, kind, src if kind == "NOT" else src + ", " + src))
    gates.append("%s %s_x1" % (d, kind.lower()))
    for i in range(n):
        lines.append("%s_%d = NOT(%s)" % (d, i, d))
        gates.append("%s_%d not_x1" % (d, i))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
open(sys.argv[1] + ".gates", "w").write("\n".join(gates) + "\n")
PY
printf 'UCLA pl 1.0\n' > "$t/DATA/sz/out.pl"
cp "$t/DATA/sz/sz.bench.gates" "$t/orig.gates"
size_case() {  # size_case <corvane-buffer options> -- <gate size word>...
  local opts=()
  while [ "$1" != -- ]; do opts+=("$1"); shift; done; shift
  cp "$t/orig.gates" "$t/DATA/sz/sz.bench.gates"
  "$src/tools/corvane-buffer" "${opts[@]}" --no-buffer --captable "$t/captable" sz "$t" 2>/dev/null
  local want
  for want in "$@"; do
    grep -qx "$want" "$t/DATA/sz/sz.bench.gates" \
      || { echo "FAIL: ${opts[*]}: expected '$want'"; grep -E '^(d|n|p|f)[0-9]* ' "$t/DATA/sz/sz.bench.gates"; exit 1; }
  done
}
# Ratio 4: 3 and 4 fF stay at 1 (the bound is inclusive), 5 -> 2, 9 -> 4, 17 -> 8, 70 is
# beyond 4 x 16 and takes 16; NAND (3 fF a unit) 12 -> 1, 13 -> 2; a primary output adds
# 2 fF (5 -> 2); f sees d17 at size 8.
size_case --fanout 2 -- "d3 not_x1" "d4 not_x1" "d5 not_x2" "d9 not_x4" "d17 not_x8" \
  "d70 not_x16" "n12 nand_x1" "n13 nand_x2" "p3 not_x2" "f not_x4" "d3_0 not_x1"
size_case --fanout 2 --ratio 2 -- "d3 not_x2" "d5 not_x4" "d9 not_x8" "d17 not_x16" "f not_x16"
# Nets at or below the limit are not sized (f has 3 sinks, d4 4).
size_case --fanout 4 -- "d3 not_x1" "d4 not_x1" "d5 not_x2" "f not_x1"
# A malformed table is reported with its line.
echo "CIN NOT x 1" >> "$t/captable"
if "$src/tools/corvane-buffer" --captable "$t/captable" sz "$t" 2>"$t/err"; then
  echo "FAIL: a bad capacitance table was accepted"; exit 1
fi
grep -q "captable:20: expected CIN" "$t/err"

# A netlist with no net above the limit: both files stay byte for byte as they were.
mkdir -p "$work/c880/DATA/c880"
cp -r "$ex/LIB" "$work/c880/"
cp "$ex/DATA/c880/c880.bench" "$ex/DATA/c880/c880.bench.gates" "$work/c880/DATA/c880/"
prep --skip-map c880 "$work/c880" 2>"$work/c880.log"
grep -q "unchanged: the first placement stands" "$work/c880.log"
for f in c880.bench c880.bench.gates out.pl c880.tre; do cmp "$ex/DATA/c880/$f" "$work/c880/DATA/c880/$f"; done
echo "all buffering and sizing checks passed"
