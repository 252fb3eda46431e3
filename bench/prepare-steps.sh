#!/usr/bin/env bash
# Time and peak memory of each step of the preparation flow on one circuit.
# Usage: bench/prepare-steps.sh <source> <ckt> [build dir]
#   e.g. bench/prepare-steps.sh benchmarks/iscas89/s38584.bench s38584
#        bench/prepare-steps.sh mult64 mult64
# Works in a scratch copy of examples/LIB; prints one line per step: the steps of
# tools/prepare-circuit with its defaults (buffering at 16 sinks, sizing at ratio 4; above
# 100000 gates the second placement starts from the first, INCREMENTAL=0 or 1 overrides
# that), and the equivalence proof of the final netlist that --verify adds (VERIFY=0
# skips it). Each line gives the wall time, the processor time (user + system), the peak
# resident set size and the machine's one-minute load average at the step's end.
# OUT=<dir> copies the prepared circuit (DATA/<ckt>/ with the four analyser files) there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src=$1 ckt=$2 build=${3:-$root/build}
[ -e "$src" ] && src=$(cd "$(dirname "$src")" && pwd)/$(basename "$src")
work=$(mktemp -d "${TMPDIR:-/tmp}/prepare-steps.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/LIB" && cp "$root/examples/LIB/finfet22.lib" "$work/LIB/"
cd "$work"
measure() {  # measure <label> <command...>
  local label=$1; shift
  /usr/bin/time -v "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  local wall rss cpu
  wall=$(grep 'Elapsed (wall clock)' "$work/err" | awk '{print $NF}')
  rss=$(grep 'Maximum resident set size' "$work/err" | awk '{print $NF}')
  cpu=$(awk '/User time|System time/{s += $NF} END{printf "%.1f", s}' "$work/err")
  printf '%-22s wall %10s   cpu %8s s   peak RSS %8.1f MB   load %s\n' "$label" "$wall" "$cpu" \
    "$(awk -v k="$rss" 'BEGIN{print k/1024}')" "$(cut -d' ' -f1 /proc/loadavg)"
  grep -hE 'HPWL|wirelength|half-perimeters|flip-flops|buffered|sized|equivalent|times:|keep their' \
    "$work/out" "$work/err" | grep -vE 'spreading|quadratic' | sed 's/^/    /' || true
}
measure "map (corvane-map)" "$root/tools/corvane-map" "$src" "$ckt" .
measure "corvane -C -gsrc" "$build/corvane" "$ckt" -C -gsrc
measure "corvane-place" "$build/corvane-place" "DATA/$ckt/$ckt.bench.aux" "DATA/$ckt/out.pl"
"$build/corvane-captable" > captable
measure "corvane-buffer" "$root/tools/corvane-buffer" --captable captable "$ckt" .
if [ "${VERIFY:-1}" = 1 ]; then   # VERIFY=0 leaves the proof out
  measure "equivalence (--verify)" "$root/tools/corvane-map" --equiv "$src" "DATA/$ckt/$ckt.bench"
fi
measure "corvane -C -gsrc again" "$build/corvane" "$ckt" -C -gsrc
incremental=${INCREMENTAL:-auto}
if [ "$incremental" = auto ]; then
  incremental=0
  [ "$(grep -Ec '^[^ ]+ = (NAND|NOR|NOT|DFF)\(' "DATA/$ckt/$ckt.bench")" -gt 100000 ] && incremental=1
fi
if [ "$incremental" = 1 ]; then
  mv "DATA/$ckt/out.pl" first.pl
  measure "corvane-place --from" "$build/corvane-place" --from first.pl "DATA/$ckt/$ckt.bench.aux" "DATA/$ckt/out.pl"
else
  measure "corvane-place again" "$build/corvane-place" "DATA/$ckt/$ckt.bench.aux" "DATA/$ckt/out.pl"
fi
measure "corvane -C -router" "$build/corvane" "$ckt" -C -router
measure "corvane-route" "$build/corvane-route" "DATA/$ckt/$ckt.net" "DATA/$ckt/$ckt.tre"
if [ -n "${OUT:-}" ]; then
  mkdir -p "$OUT/DATA/$ckt"
  cp "DATA/$ckt/$ckt.bench" "DATA/$ckt/$ckt.bench.gates" "DATA/$ckt/out.pl" "DATA/$ckt/$ckt.tre" "$OUT/DATA/$ckt/"
fi
