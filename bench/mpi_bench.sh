#!/usr/bin/env bash
# Scaling of the runs over MPI ranks (one worker thread per rank):
#   "-mc" samples per second on MC_CKT (default s38584; MC_SAMPLES, default 2000)
#   "-conv" corners per second on CONV_CKT (default c6288; 4096 distinct corners)
# each as the plain program (no launcher), and under mpirun with 1 and 2 ranks;
# prints wall times, rates, the speed-up of 2 ranks over 1 and the overhead of
# one rank over the plain program, and checks that the outputs are identical.
#
#   bench/mpi_bench.sh [build dir] [working dir]
#
# The working directory must hold LIB/, NORMTBL/ and DATA/<ckt>/ of both
# circuits (s38584 is prepared by bench/stat_bench.sh). Grid GRID x GRID
# (default 8), LEVELS (default 4). Each run is repeated REPEAT times (default 3)
# and the shortest time is kept (a shared virtual machine's speed varies). The
# launcher's options are MPIRUN_OPTS (default "--mca pml ob1 --mca btl self,vader":
# on one machine this skips Open MPI's probing of network transports, about
# 0.2 s at every start). Run it on an idle machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(cd "${2:-$root/examples}" && pwd)
mc_ckt=${MC_CKT:-s38584}
mc_n=${MC_SAMPLES:-2000}
conv_ckt=${CONV_CKT:-c6288}
grid=${GRID:-8}
levels=${LEVELS:-4}
export CORVANE_THREADS=1 OMPI_MCA_btl_vader_single_copy_mechanism=none
repeat=${REPEAT:-3}
read -r -a mpiopts <<< "${MPIRUN_OPTS---mca pml ob1 --mca btl self,vader}"
mpi=(mpirun --allow-run-as-root --oversubscribe --bind-to none "${mpiopts[@]}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for d in LIB NORMTBL DATA; do ln -s "$work/$d" "$tmp/$d"; done
cd "$tmp"
secs() {  # the shortest wall time of REPEAT runs; out.txt holds the last run's output
  local t0 t1 t best=
  for ((i = 0; i < repeat; i++)); do
    t0=$(date +%s.%N); "$@" > out.txt; t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
run3() {  # label, units, count, args...
  local label=$1 units=$2 count=$3; shift 3
  local plain one two
  plain=$(secs "$build/corvane" "$@"); grep -v "time elapsed" out.txt > plain.txt
  one=$(secs "${mpi[@]}" -n 1 "$build/corvane" "$@"); grep -v "time elapsed" out.txt > one.txt
  two=$(secs "${mpi[@]}" -n 2 "$build/corvane" "$@"); grep -v "time elapsed" out.txt > two.txt
  cmp -s plain.txt one.txt && cmp -s plain.txt two.txt && same=identical || same=DIFFER
  printf '%s: plain %.2f s (%.1f %s/s); 1 rank %.2f s (%.1f %s/s, overhead %+.1f%%); 2 ranks %.2f s (%.1f %s/s, %.2fx of 1 rank); outputs %s\n' \
    "$label" "$plain" "$(echo "$count / $plain" | bc -l)" "$units" "$one" "$(echo "$count / $one" | bc -l)" "$units" \
    "$(echo "($one / $plain - 1) * 100" | bc -l)" "$two" "$(echo "$count / $two" | bc -l)" "$units" \
    "$(echo "$one / $two" | bc -l)" "$same"
}
run3 "-mc $mc_ckt ($mc_n samples, grid $grid)" samples "$mc_n" "$mc_ckt" -T -mc "$grid" "$grid" "$levels" 1 300 "$mc_n"
run3 "-conv $conv_ckt (4096 corners, grid $grid)" corners 4096 "$conv_ckt" -T -conv "$grid" "$grid" "$levels" 1 300
echo "$(date -u +%Y-%m-%d), $(nproc) cores, best of $repeat, mpirun options: ${mpiopts[*]:-none}, load average $(cut -d' ' -f1-3 /proc/loadavg)"
