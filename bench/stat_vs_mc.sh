#!/usr/bin/env bash
# Accuracy of the statistical analysis ("-stat") against correlated Monte Carlo ("-mc"):
# delay mean and sigma errors of "-stat", in per cent of the Monte Carlo figures.
#
#   bench/stat_vs_mc.sh [build dir] [working dir]
#
# For every circuit of CIRCUITS (default "c1908 c7552 s15850 s38584") runs
# "corvane <ckt> -T -stat G G L 1 300" and "corvane <ckt> -T -mc G G L 1 300 N" with
# G = GRID (default 8), L = log2(G) + 1 levels and N = SAMPLES (default 10000; a
# per-circuit count with SAMPLES_<ckt>, e.g. SAMPLES_s38584=2000). The working
# directory (default examples/) must hold LIB/, NORMTBL/ and DATA/<ckt>/ (make missing
# circuits with tools/prepare-circuit). With MC_DIR=<dir>, a "-mc" report already
# written by this script to <dir>/<ckt>.G.N.mc is reused instead of sampling again
# ("-mc" is repeatable: its normal draws come from the unseeded random()).
#
# The 95 % half-widths are those of the Monte Carlo estimates alone: 1.96 sigma /
# sqrt(N) for the mean and, for a normal delay, 1.96 / sqrt(2 N) relative for sigma.
# "-mc" on large circuits takes long (s38584: about a quarter of a second of processor
# time per sample at 8 x 8); run it with nice on a shared machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(cd "${2:-$root/examples}" && pwd)
circuits=${CIRCUITS:-"c1908 c7552 s15850 s38584"}
grid=${GRID:-8}
levels=$(awk -v g="$grid" 'BEGIN { l = 0; while (2 ^ l < g) l++; print l + 1 }')
mcdir=${MC_DIR:-}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Runs in a scratch copy of the working directory (the runs write result files).
for d in LIB NORMTBL DATA; do ln -s "$work/$d" "$tmp/$d"; done

echo "| circuit | grid | MC samples | -stat mean ps | -stat sigma ps | MC mean ps (95% +/-) | MC sigma ps (95% +/-) | mean error % | sigma error % |"
echo "|---|---|---|---|---|---|---|---|---|"
for c in $circuits; do
  var=SAMPLES_$c
  n=${!var:-${SAMPLES:-10000}}
  (cd "$tmp" && "$build/corvane" "$c" -T -stat "$grid" "$grid" "$levels" 1 300 > stat.out)
  read -r smu ssig < <(awk -F'\t' 'NF == 6 { print $1, $2; exit }' "$tmp/stat.out")
  mc=$tmp/mc.out
  if [ -n "$mcdir" ] && [ -f "$mcdir/$c.$grid.$n.mc" ]; then
    mc=$mcdir/$c.$grid.$n.mc
  else
    (cd "$tmp" && "$build/corvane" "$c" -T -mc "$grid" "$grid" "$levels" 1 300 "$n" > mc.out)
    if [ -n "$mcdir" ]; then mkdir -p "$mcdir" && cp "$tmp/mc.out" "$mcdir/$c.$grid.$n.mc"; fi
  fi
  read -r mmu msig < <(sed -n 's/^monte timing  mu:\([^ ]*\) ps\t monte sigma:\([^ ]*\) ps.*/\1 \2/p' "$mc")
  awk -v c="$c" -v g="$grid" -v n="$n" -v smu="$smu" -v ssig="$ssig" -v mmu="$mmu" -v msig="$msig" 'BEGIN {
    printf "| %s | %d x %d | %d | %.2f | %.3f | %.2f (%.2f) | %.3f (%.3f) | %+.3f | %+.2f |\n",
      c, g, g, n, smu, ssig, mmu, 1.96 * msig / sqrt(n), msig, 1.96 * msig / sqrt(2 * n),
      100 * (smu - mmu) / mmu, 100 * (ssig - msig) / msig }'
done
echo
echo "commands: corvane <ckt> -T -stat $grid $grid $levels 1 300 and -mc ... N (in $work), $(date -u +%Y-%m-%d)"
