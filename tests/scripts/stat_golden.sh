#!/usr/bin/env bash
# End-to-end regression of "-stat" on c17: the report on standard output and the
# two files written into the working directory (circuit.flp, circuit.ptrace)
# against tests/golden/stat_c17/. Text must match exactly; numbers within a relative
# 2e-5 (the elapsed-time figure is not compared). With CORVANE_BLESS=1 the golden
# files are rewritten from this run instead (only after reviewing the change).
# Usage: stat_golden.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
golden=$src/tests/golden/stat_c17
source "$src/tests/support/scratch_workdir.bash"
scratch_workdir "$src" c17
(cd "$work" && "$build/corvane" c17 -T -stat 4 4 3 1 300 > report.txt)

if [ "${CORVANE_BLESS:-0}" = 1 ]; then
  cp "$work/report.txt" "$work/circuit.flp" "$work/circuit.ptrace" "$golden/"
  echo "blessed $golden"
  exit 0
fi

python3 - "$golden" "$work" <<'PY'
import re, sys
golden, work = sys.argv[1], sys.argv[2]
num = re.compile(r'[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?nan|[-+]?inf')
bad = 0
for name in ("report.txt", "circuit.flp", "circuit.ptrace"):
    want = open(f"{golden}/{name}").read().split("\n")
    got = open(f"{work}/{name}").read().split("\n")
    if len(want) != len(got):
        print(f"{name}: {len(got)} lines, expected {len(want)}"); bad += 1; continue
    for k, (w, g) in enumerate(zip(want, got), 1):
        if num.sub("#", w) != num.sub("#", g):
            print(f"{name}:{k}: got {g!r}, expected {w!r}"); bad += 1; continue
        if w.startswith("STAT time elapsed"):
            continue
        for a, b in zip(num.findall(w), num.findall(g)):
            x, y = float(a), float(b)
            if not (x == y or abs(x - y) <= 2e-5 * max(abs(x), abs(y))):
                print(f"{name}:{k}: got {g!r}, expected {w!r}"); bad += 1; break
sys.exit(1 if bad else 0)
PY
echo "stat c17 golden: ok"
