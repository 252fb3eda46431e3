#!/usr/bin/env bash
# "-opt" costs candidates by default reusing the variation model's components
# and the routing trees cut at the cell borders; --opt-rebuild reads placement
# and trees again and rebuilds the model for every candidate. The whole standard
# output must be the same both ways: c17 and s27 (a sequential circuit) with
# both reproduction schemes, and c432 on an 8 x 8 grid, where some candidates
# move the die box and others are analysed incrementally.
# Usage: opt_reuse.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
cfgs=$src/tests/golden/opt_c17
source "$src/tests/support/scratch_workdir.bash"
scratch_workdir "$src" c17 s27 c432
bad=0
cd "$work"
while read -r ckt grid cfg; do
  args=("$ckt" -T -opt "$grid" "$grid" 3 1 300 "$cfgs/$cfg")
  "$build/corvane" "${args[@]}" > reuse.txt
  "$build/corvane" --opt-rebuild "${args[@]}" > rebuild.txt
  if ! grep -q "Generations are done" reuse.txt; then
    echo "opt reuse: $ckt $cfg: no complete run"
    bad=1
  elif ! cmp -s reuse.txt rebuild.txt; then
    diff rebuild.txt reuse.txt | head -20
    echo "opt reuse: $ckt $cfg: output with reuse differs from the rebuild path"
    bad=1
  fi
done <<'RUNS'
c17 4 ga.cfg
c17 4 ga2.cfg
s27 4 ga2.cfg
c432 8 ga.cfg
RUNS
[ "$bad" = 0 ] && echo "opt reuse: ok"
exit "$bad"
