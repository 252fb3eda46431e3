#!/usr/bin/env bash
# Technology mapping onto NAND2/NOR2/NOT/DFF: every mapped netlist fits the reader's
# format and gate set, and berkeley-abc proves it equivalent to its source (cec for
# combinational circuits, dsec for sequential ones).
set -euo pipefail
src=$1 build=$2
work=$build/tests/prep_map
rm -rf "$work" && mkdir -p "$work"
fix=$src/tests/data/prep
bench_dir=$src/benchmarks

equiv() {  # equiv <cec|dsec> <flags> <source> <mapped>
  local out
  out=$(berkeley-abc -q "$1 $2 $3 $4" 2>&1)
  if ! grep -q "Networks are equivalent" <<<"$out"; then
    echo "FAIL: $1 $3 $4:"; echo "$out"; exit 1
  fi
}

map_and_check() {  # map_and_check <source> <ckt> <cec|dsec> [abc flags] [reference]
  "$src/tools/corvane-map" --bin "$build" "$1" "$2" "$work" 2>"$work/$2.log" \
    || { echo "FAIL: mapping $1"; cat "$work/$2.log"; exit 1; }
  python3 "$src/tests/scripts/check_bench.py" "$work/DATA/$2/$2.bench"
  local ref=${5:-$1}
  if [[ $1 == mult* || $1 == adder* ]]; then
    [[ $1 == mult* ]] && berkeley-abc -q "gen -m -N ${1//[a-z]/} $work/$2.src.blif" >/dev/null
    [[ $1 == adder* ]] && berkeley-abc -q "gen -a -N ${1//[a-z]/} $work/$2.src.blif" >/dev/null
    ref=$work/$2.src.blif
  fi
  equiv "$3" "${4:-}" "$ref" "$work/DATA/$2/$2.bench"
}

# The output a, tied to an input, is renamed a_po: match outputs by order.
map_and_check "$fix/corners.bench" corners cec -n
grep -q '^OUTPUT(a_po)$' "$work/DATA/corners/corners.bench"
map_and_check "$fix/seq.bench" seq dsec
map_and_check "$fix/xor3.bench" xor3 cec "" "$fix/xor3_ref.bench"
map_and_check "$fix/adder2.blif" adder2 cec
map_and_check mult6 mult6 cec

# Public benchmarks of the repository.
if [ -d "$bench_dir" ]; then
  map_and_check "$bench_dir/iscas85/c432.bench" c432 cec
  map_and_check "$bench_dir/iscas89/s27.bench" s27 dsec
  map_and_check "$bench_dir/iscas89/s298.bench" s298 dsec
  # The shipped examples are equivalent to their sources.
  for c in c17 c432 c880 c6288; do
    f=$src/examples/DATA/$c/$c.bench
    [ -f "$f" ] && equiv cec "" "$bench_dir/iscas85/$c.bench" "$f"
  done
  for c in s27 s1196 s5378; do
    f=$src/examples/DATA/$c/$c.bench
    [ -f "$f" ] && equiv dsec "" "$bench_dir/iscas89/$c.bench" "$f"
  done
fi

# Errors: a missing source and an unknown kind fail with a message and leave nothing.
for bad in "$work/none.bench" "$fix/../prep"; do
  if "$src/tools/corvane-map" --bin "$build" "$bad" bad "$work" 2>"$work/bad.log"; then
    echo "FAIL: mapping $bad succeeded"; exit 1
  fi
  grep -q "corvane-map: error:" "$work/bad.log"
done
[ ! -e "$work/DATA/bad" ]
echo "all mapping checks passed"
