#!/usr/bin/env bash
# Speed of the gate-size optimiser ("-opt").
#
#   bench/opt_bench.sh [build dir] [working dir]
#
# 1. For every circuit of CIRCUITS (default "c432 c6288") on a GRID x GRID grid
#    (default 8) with LEVELS covariance levels (default 4): corvane-optbench costs
#    the candidates of POP x GENS genes of a real run (default 10 x 2) one after
#    another, by the engine's incremental re-analysis (order-dependent costs) and
#    by a complete pass per candidate (the exact costs the optimiser uses), and
#    prints candidates per second and the largest difference between the two.
# 2. A whole run on RUN_CKT (default c6288) with population RUN_POP and RUN_GENS
#    generations (default 20 and 20; the stagnation stop is set out of reach),
#    from examples/ga.cfg with those values, with CORVANE_THREADS=1 and 2: wall
#    and processor time, peak memory, evaluations, distinct size vectors and
#    cache hits (from --json), and whether the outputs are identical. With
#    RUN_REBUILD=1 also with --opt-rebuild. RUN_GENS=0 skips it.
# The working directory (default examples/) must hold LIB/, NORMTBL/ and
# DATA/<ckt>/. Run it on an idle machine; figures are indicative only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(cd "${2:-$root/examples}" && pwd)
circuits=${CIRCUITS:-"c432 c6288"}
grid=${GRID:-8}
levels=${LEVELS:-4}
pop=${POP:-10}
gens=${GENS:-2}
run_ckt=${RUN_CKT:-c6288}
run_pop=${RUN_POP:-20}
run_gens=${RUN_GENS:-20}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ln -s "$work/LIB" "$tmp/LIB"
ln -s "$work/NORMTBL" "$tmp/NORMTBL"
ln -s "$work/DATA" "$tmp/DATA"
cd "$tmp"

echo "## Candidate costing, grid $grid x $grid, $levels levels, $pop x $gens candidates"
echo
for c in $circuits; do
  echo "### $c"
  echo
  "$build/corvane-optbench" "$c" "$grid" "$levels" "$pop" "$gens" both | sed 's/^/    /'
  echo
done

if [ "$run_gens" != 0 ]; then
  echo "## Whole run: $run_ckt, population $run_pop, $run_gens generations"
  echo
  { cat "$root/examples/ga.cfg"
    printf -- '-pop %s\n-max_evol %s\n-halt_cond %s\n' "$run_pop" "$run_gens" $((run_gens + 1)); } > ga.cfg
  ways="1 2"
  [ "${RUN_REBUILD:-0}" = 1 ] && ways="1 2 rebuild"
  for way in $ways; do
    opt=()
    threads=$way
    [ "$way" = rebuild ] && { opt=(--opt-rebuild); threads=2; }
    CORVANE_THREADS=$threads /usr/bin/time -v "$build/corvane" "${opt[@]}" --json "run-$way.json" \
      "$run_ckt" -T -opt "$grid" "$grid" "$levels" 1 300 ga.cfg > "out-$way.txt" 2> time.txt
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
             for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%.1f", s }' time.txt)
    cpu=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { printf "%.1f", u + s }' time.txt)
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time.txt)
    counts=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]
print("evaluations %d, distinct %d, cache hits %d" % (r["evaluations"], r["distinct_size_vectors"], r["cache_hits"]))' "run-$way.json")
    label="threads $threads"
    [ "$way" = rebuild ] && label="--opt-rebuild, threads 2"
    echo "    $label: wall $wall s, cpu $cpu s, peak RSS $rss MB; $(grep 'Generations are done' "out-$way.txt");" \
         "archive $(sed -n 's/^Best Genes collected://p' "out-$way.txt") genes; $counts"
  done
  for way in $ways; do
    [ "$way" = 1 ] && continue
    cmp -s out-1.txt "out-$way.txt" && echo "    output of $way identical to 1 thread" ||
      echo "    OUTPUT OF $way DIFFERS"
  done
  echo
fi
echo "$(date -u +%Y-%m-%d), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
