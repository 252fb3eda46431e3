#!/usr/bin/env bash
# Time and peak memory of the statistical timing and power analysis ("-stat").
#
#   bench/stat_bench.sh [build dir] [working dir]
#
# Runs "corvane <ckt> -T -stat G G L 1 300" for every circuit of CIRCUITS (default
# "c432 c6288 s38584 mult64") and every grid size G of GRIDS (default "4 8 16"), with
# L = log2(G) + 1 covariance levels, under /usr/bin/time -v, and prints one table row
# per run: with CORVANE_THREADS=1 the wall-clock time, processor time (user + system)
# and peak resident memory; with the default thread count (every core) the wall-clock
# time, processor time and peak memory; the wall-clock time of the statistical pass
# alone (propagation and power sums, from CORVANE_PHASES) with one thread and with
# every core, and the speed-ups of the whole run and of the pass; the reported delay;
# the one-minute load average before the run (the machine may be shared). With
# REPEAT=n (default 1) each run is repeated and the shortest wall time kept. THREADS=n
# runs the "all" columns with n threads instead of every core (THREADS=2 on a machine
# with more cores gives the two-core figures). The working directory (default examples/) must hold LIB/ and
# NORMTBL/; circuits missing from its DATA/ are made first with tools/prepare-circuit
# (s38584 from benchmarks/iscas89/, mult64 by ABC), which takes
# a few minutes for the large ones. Figures on a shared machine are indicative only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(cd "${2:-$root/examples}" && pwd)
circuits=${CIRCUITS:-"c432 c6288 s38584 mult64"}
grids=${GRIDS:-"4 8 16"}
benchmarks=${BENCHMARKS:-$root/benchmarks}

source_of() {
  case $1 in
    mult*|adder*) echo "$1" ;;
    c*) echo "$benchmarks/iscas85/$1.bench" ;;
    s*) echo "$benchmarks/iscas89/$1.bench" ;;
    *) echo "$1" ;;
  esac
}

for c in $circuits; do
  if [ ! -f "$work/DATA/$c/$c.tre" ]; then
    echo "preparing $c ..." >&2
    (cd "$work" && "$root/tools/prepare-circuit" --bin "$build" "$(source_of "$c")" "$c" .) >&2
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
repeat=${REPEAT:-1}
echo "| circuit | gates | grid | levels | wall s 1 thr | cpu s 1 thr | peak RSS MB 1 thr | pass s 1 thr | wall s all | cpu s all | peak RSS MB all | pass s all | speed-up run | speed-up pass | delay mean ps | delay sigma ps | load |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
measure() {  # thread count ("" = default), then the command line; prints "wall | cpu | rss | pass"
  local threads=$1 best= line
  shift
  for ((k = 0; k < repeat; k++)); do
    (cd "$work" && if [ -n "$threads" ]; then export CORVANE_THREADS=$threads; fi &&
       CORVANE_PHASES=1 /usr/bin/time -v "$@" > "$tmp/out" 2> "$tmp/time")
    line=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                  for (i = 1; i <= n; i++) s = s * 60 + t[i]; w = s }
                /User time/ { u = $2 } /System time/ { y = $2 }
                /Maximum resident set size/ { r = $2 / 1024 }
                /^phase (propagation|power sums) / { n = split($0, f, " +");
                  for (i = 2; i <= n; i++) if (f[i] == "s") { q += f[i - 1]; break } }
                END { printf "%.2f | %.2f | %.1f | %.2f", w, u + y, r, q }' "$tmp/time")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  echo "$best"
}
for c in $circuits; do
  gates=$(grep -c '=' "$work/DATA/$c/$c.bench" || true)
  for g in $grids; do
    levels=$(awk -v g="$g" 'BEGIN { l = 0; while (2 ^ l < g) l++; print l + 1 }')
    load=$(cut -d' ' -f1 /proc/loadavg)
    all=$(measure "${THREADS:-}" "$build/corvane" "$c" -T -stat "$g" "$g" "$levels" 1 300)
    one=$(measure 1 "$build/corvane" "$c" -T -stat "$g" "$g" "$levels" 1 300)
    delay=$(awk -F'\t' 'NF == 6 { print $1 " | " $2; exit }' "$tmp/out")
    # Fields: wall | cpu | rss | pass, of one thread and of every core.
    IFS='|' read -r w1 c1 r1 p1 <<< "$one"
    IFS='|' read -r wa ca ra pa <<< "$all"
    up=$(awk -v a="$w1" -v b="$wa" -v c="$p1" -v d="$pa" 'BEGIN { printf "%.2fx | %.2fx", a / b, c / d }')
    one="$w1 |$c1 |$r1 | ${p1# }" all="${wa# } |$ca |$ra | ${pa# }"
    echo "| $c | $gates | $g x $g | $levels | $one | $all | $up | $delay | $load |"
  done
done
echo
echo "command: corvane <ckt> -T -stat G G log2(G)+1 1 300 (in $work), $(date -u +%Y-%m-%d), $(nproc) cores, \"all\" = ${THREADS:-every core} threads"
