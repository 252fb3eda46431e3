#!/usr/bin/env bash
# Benchmark (not a test): Monte Carlo throughput and corner-run time.
#  - "-mc" samples per second on c6288, s38584 and mult64 at grid G x G, once with
#    CORVANE_THREADS=1 and once with the default (every hardware thread): per
#    processor second of the sampling loop (n / the "Monte time elapsed" figure, which
#    sums all threads; on a busy machine the steadier figure), and per wall second
#    from runs with n and 2n samples (n / the difference of their wall times, which
#    leaves out loading, tree reading and the factorisation);
#  - "-conv" wall time on c6288 (4096 distinct corners), one thread and all.
# Usage: bench/monte_bench.sh [corvane binary] [working dir with LIB, NORMTBL, DATA]
#   SAMPLES="c6288:200 s38584:50 mult64:20" GRID=8 CONV=1 (defaults)
# The working directory must hold DATA/<ckt>/ for each circuit (make s38584 and
# mult64 with tools/prepare-circuit). A binary from before threading ignores
# CORVANE_THREADS; its two rows are then the same run twice.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(readlink -f "${1:-$root/build/corvane}")
work=$(cd "${2:-$root/examples}" && pwd)
samples=${SAMPLES:-"c6288:200 s38584:50 mult64:20"}
grid=${GRID:-8}
levels=$(awk -v g="$grid" 'BEGIN { l = 0; while (2 ^ l < g) l++; print l + 1 }')
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
ln -s "$work/LIB" LIB
ln -s "$work/NORMTBL" NORMTBL
ln -s "$work/DATA" DATA

wall() {  # threads, args...: wall seconds of one run; its standard output in out.txt
  local t=$1
  shift
  local t0 t1
  t0=$(date +%s.%N)
  if [ "$t" = all ]; then "$exe" "$@" >out.txt 2>/dev/null; else CORVANE_THREADS=$t "$exe" "$@" >out.txt 2>/dev/null; fi
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

echo "| circuit | grid | threads | samples n, 2n | loop cpu s (2n) | samples per cpu s | wall n s | wall 2n s | samples per wall s |"
echo "|---|---|---|---|---|---|---|---|---|"
for entry in $samples; do
  ckt=${entry%%:*}
  n=${entry##*:}
  [ -d "DATA/$ckt" ] || { echo "| $ckt | not in $work/DATA, skipped |"; continue; }
  for t in 1 all; do
    w1=$(wall "$t" "$ckt" -T -mc "$grid" "$grid" "$levels" 1 300 "$n")
    w2=$(wall "$t" "$ckt" -T -mc "$grid" "$grid" "$levels" 1 300 $((2 * n)))
    cpu=$(sed -n 's/^Monte time elapsed: \(.*\) seconds$/\1/p' out.txt)
    crate=$(awk -v n="$n" -v c="$cpu" 'BEGIN { if (c > 0) printf "%.1f", 2 * n / c; else print "n/a" }')
    rate=$(awk -v n="$n" -v a="$w1" -v b="$w2" 'BEGIN { d = b - a; if (d > 0) printf "%.1f", n / d; else print "n/a" }')
    echo "| $ckt | $grid x $grid | $t | $n, $((2 * n)) | $cpu | $crate | $w1 | $w2 | $rate |"
  done
done

if [ "${CONV:-1}" = 1 ] && [ -d DATA/c6288 ]; then
  echo
  echo "| -conv c6288 | grid | threads | wall s |"
  echo "|---|---|---|---|"
  for t in 1 all; do
    echo "| c6288 | $grid x $grid | $t | $(wall "$t" c6288 -T -conv "$grid" "$grid" "$levels" 1 300) |"
  done
fi
echo
echo "binary: $exe; $(date -u +%Y-%m-%dT%H:%MZ); $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
