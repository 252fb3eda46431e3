#!/usr/bin/env bash
# Sources in the field's formats through the preparation flow: a malformed source is
# refused at its line before anything is mapped and leaves nothing behind; BLIF, binary
# and ASCII AIGER sources and Verilog (through yosys) prepare, verify and analyse like a
# .bench, and what the cell library cannot hold in Verilog is refused at its line; --verify compares
# with the source as the strict reader understood it, so a netlist of another function
# fails it, on a sequential circuit too.
set -euo pipefail
src=$1 build=$2
work=$build/tests/prep_source
rm -rf "$work" && mkdir -p "$work/wd"
cp -r "$src/examples/LIB" "$src/examples/NORMTBL" "$work/wd/"
fix=$src/tests/data/prep
log=$work/prep.log
fails() { if "$@"; then echo "FAIL: succeeded: $*"; exit 1; fi; }
prep() { "$src/tools/prepare-circuit" --bin "$build" "$@" "$work/wd" 2>"$log" || { cat "$log"; echo "FAIL: prepare-circuit $*"; exit 1; }; }
refused() {  # refused <message> <prepare-circuit arguments...>: exit 1, the message, no folder
  local msg=$1 ckt=${*: -1}; shift
  if "$src/tools/prepare-circuit" --bin "$build" "$@" "$work/wd" 2>"$log"; then
    echo "FAIL: prepare-circuit $* succeeded"; exit 1
  fi
  grep -qF "$msg" "$log" || { cat "$log"; echo "FAIL: expected \"$msg\""; exit 1; }
  [ ! -e "$work/wd/DATA/$ckt" ] || { echo "FAIL: DATA/$ckt left behind"; exit 1; }
}
analyse() {
  (cd "$work/wd" && "$build/corvane" "$1" -T -stat 4 4 3 1 300) >"$work/$1.stat" 2>&1 \
    || { cat "$work/$1.stat"; echo "FAIL: analysing $1"; exit 1; }
  grep -q '^timing mean: ' "$work/$1.stat"
}

# The source that once became a constant circuit: an unclosed list reading an undeclared net.
printf 'INPUT(a)\nOUTPUT(z)\nz = AND(a, b\n' > "$work/broken.bench"
refused "broken.bench:3: unbalanced parentheses: expected ')' to close the '(' at column 8, found end of line" \
  --verify "$work/broken.bench" broken
printf 'INPUT(a)\nOUTPUT(z)\nz = AND(a, b)\n' > "$work/undeclared.bench"
refused "undeclared.bench:3: net b is used by gate z but never declared or driven" "$work/undeclared.bench" undeclared

# BLIF, binary AIGER (written by berkeley-abc with its names) and ASCII AIGER.
prep --verify "$fix/adder2.blif" adder2
grep -q "is equivalent to its source" "$log"
analyse adder2
berkeley-abc -q "read_bench $src/benchmarks/iscas89/s27.bench; strash; write_aiger -s $work/s27.aig" >/dev/null
prep --verify "$work/s27.aig" s27aig
grep -q "dsec: s27aig.bench is equivalent to its source" "$log"
analyse s27aig
prep --verify "$fix/tiny.aag" tiny
grep -q "tiny.aag:2: warning: input a is not used" "$log" && { echo "FAIL: input a is used"; exit 1; }
analyse tiny

# A netlist of another function fails the check against the source as read: one NAND
# of the sequential s27 made a NOR.
sed '0,/= NAND(/s//= NOR(/' "$work/wd/DATA/s27aig/s27aig.bench" > "$work/wrong.bench"
if "$src/tools/corvane-map" --bin "$build" --equiv "$work/s27.aig" "$work/wrong.bench" 2>"$log"; then
  echo "FAIL: a changed netlist passed the equivalence check"; exit 1
fi
grep -q "NOT equivalent" "$log"
# Verilog: the walk-through design (hierarchy, buses, registers, a constant output),
# flattened and bit-blasted with readable names, proved against yosys's own reading.
prep --verify "$src/benchmarks/verilog/accum8.v" accum8
grep -q "dsec: accum8.bench is equivalent to its source" "$log"
grep -q '^OUTPUT(sum\[3\])$' "$work/wd/DATA/accum8/accum8.bench"
grep -q '^OUTPUT(version\[1\])$' "$work/wd/DATA/accum8/accum8.bench"
fails grep -q 'INPUT(clk)' "$work/wd/DATA/accum8/accum8.bench"  # the clock is implicit
analyse accum8
# The top module from --top when the file holds two.
printf 'module a(input x, output y); assign y = ~x; endmodule\nmodule b(input x, output y); assign y = x; endmodule\n' \
  > "$work/two.v"
prep --top a "$work/two.v" twotop
grep -q 'y = NOT(x)' "$work/wd/DATA/twotop/twotop.bench"

# Verilog the cell library cannot hold: refused with the construct and its line.
v() { printf '%b\n' "$2" > "$work/$1.v"; }
v latch 'module m(input e, input d, output reg q);\n  always @*\n    if (e) q = d;\nendmodule'
v async 'module m(input c, input r, input d, output reg q);\n  always @(posedge c or posedge r)\n    if (r) q <= 0; else q <= d;\nendmodule'
v clocks 'module m(input c, input k, input d, output reg q, output reg p);\n  always @(posedge c) q <= d;\n  always @(posedge k) p <= d;\nendmodule'
v negedge 'module m(input c, input d, output reg q);\n  always @(negedge c) q <= d;\nendmodule'
v memory 'module m(input c, input [1:0] a, input d, output q);\n  reg mem [0:3];\n  always @(posedge c) mem[a] <= d;\n  assign q = mem[a];\nendmodule'
v tristate 'module m(input e, input d, output q);\n  assign q = e ? d : 1'"'"'bz;\nendmodule'
for c in "latch|latch.v:2: latch q" "async|async.v:2: register q has an asynchronous set or reset" \
         "clocks|more than one clock: c (clocks.v:2), k (clocks.v:3)" "negedge|negedge.v:2: register q is clocked on the falling edge" \
         "memory|memory.v:3: memory mem: memories are not supported" "tristate|tristate.v:2: tristate driver"; do
  refused "${c#*|}" "$work/${c%%|*}.v" "${c%%|*}"
done
echo "all source checks passed"
