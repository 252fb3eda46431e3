#!/usr/bin/env bash
# Benchmark (not a test): Monte Carlo throughput and corner-run time.
#  - "-mc" samples per second on c6288 and s38584 (processor time of the sampling
#    loop as the run reports it, and wall time of the whole run);
#  - "-conv" wall time on c6288 evaluating all 16384 combinations and each of the
#    4096 distinct corners once.
# Usage: bench/monte_bench.sh [build dir] [samples] [grid size]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
samples=${2:-100}
grid=${3:-4}
levels=$(awk -v g="$grid" 'BEGIN { print int(log(g) / log(2) + 1.5) }')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$root/examples/LIB" "$work/LIB"
ln -s "$root/examples/DATA" "$work/DATA"
ln -s "$root/examples/NORMTBL" "$work/NORMTBL"
cd "$work"

for ckt in c6288 s38584; do
  if [ ! -d "DATA/$ckt" ]; then
    echo "$ckt: not in examples/DATA, skipped"
    continue
  fi
  t0=$(date +%s.%N)
  "$build/corvane" "$ckt" -T -mc "$grid" "$grid" "$levels" 1 300 "$samples" > mc.out 2>/dev/null
  t1=$(date +%s.%N)
  cpu=$(sed -n 's/^Monte time elapsed: \(.*\) seconds$/\1/p' mc.out)
  awk -v c="$ckt" -v n="$samples" -v cpu="$cpu" -v w0="$t0" -v w1="$t1" -v g="$grid" 'BEGIN {
    printf "%s -mc %dx%d grid: %d samples, loop %.3f s cpu = %.1f samples/s; whole run %.3f s wall\n",
           c, g, g, n, cpu, (cpu > 0 ? n / cpu : 0), w1 - w0 }'
done

if [ -d DATA/c6288 ]; then
  "$build/corvane-cornerbench" c6288 "$grid" "$grid" "$levels" 1 300 | head -3
else
  echo "c6288: not in examples/DATA, corner run skipped"
fi
