#!/usr/bin/env bash
# End-to-end regression of the sampling, corner and sweep modes against outputs kept
# in tests/golden/monte/: "-mc" and "-mc0" on c432 and s5378 (monte.rst, leakage.rst,
# dynamic.rst byte for byte; the printed summary as text with numbers within a relative
# 5e-3: the golden summaries come from single-precision sums, whose sigmas were off by
# up to 0.1 % even at 16 samples), "-conv" on c432 (standard
# output byte for byte) and "-v" on c17 (logDistribution.txt byte for byte, with and
# without wires). The printed summary must also be the sample statistics of the
# result files themselves (relative 2e-8; the files carry 9 significant digits).
# Every run is repeated with CORVANE_THREADS=1 and with the default thread count.
# With CORVANE_BLESS=1 the golden files are rewritten from this build instead (only
# after reviewing the change).
# Usage: monte_golden.sh <source dir> <build dir>
set -uo pipefail
src=$1
build=$2
golden=$src/tests/golden/monte
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$src/examples/LIB" "$work/LIB"
ln -s "$src/examples/DATA" "$work/DATA"
ln -s "$src/examples/NORMTBL" "$work/NORMTBL"
cd "$work"
bless=${CORVANE_BLESS:-0}
fail=0
report() { echo "FAIL $1"; fail=1; }

# Case name, then the command line after the program name, then the files it keeps.
cases=(
  "mc_c432|c432 -T -mc 4 4 3 1 300 100|monte.rst leakage.rst dynamic.rst"
  "mc0_c432|c432 -T -mc0 4 4 3 1 300 100|monte.rst leakage.rst dynamic.rst"
  "mc_s5378|s5378 -T -mc 8 8 4 1 300 16|monte.rst leakage.rst dynamic.rst"
  "mc0_s5378|s5378 -T -mc0 8 8 4 1 300 16|monte.rst leakage.rst dynamic.rst"
  "conv_c432|c432 -T -conv 4 4 3 1 300|"
  "v_c17|c17 -T -v 4 4 3 1 300 1|logDistribution.txt"
  "v0_c17|c17 -T -v 4 4 3 1 300 0|logDistribution.txt"
)

compare_summary() {  # golden stdout, this stdout
  python3 - "$1" "$2" <<'PY'
import re, sys
num = re.compile(r'[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?nan|[-+]?inf')
want = open(sys.argv[1]).read().split("\n")
got = open(sys.argv[2]).read().split("\n")
if len(want) != len(got):
    print(f"stdout: {len(got)} lines, expected {len(want)}"); sys.exit(1)
bad = 0
for k, (w, g) in enumerate(zip(want, got), 1):
    if w.startswith("Monte time elapsed"):
        continue
    if num.sub("#", w) != num.sub("#", g):
        print(f"stdout:{k}: got {g!r}, expected {w!r}"); bad = 1; continue
    for a, b in zip(num.findall(w), num.findall(g)):
        x, y = float(a), float(b)
        if not (x == y or abs(x - y) <= 5e-3 * max(abs(x), abs(y))):
            print(f"stdout:{k}: got {g!r}, expected {w!r}"); bad = 1; break
sys.exit(bad)
PY
}

# The summary lines against the population mean and sigma of the three files.
check_file_stats() {  # stdout
  python3 - "$1" <<'PY'
import math, re, sys
out = open(sys.argv[1]).read()
bad = 0
for label, name in (("timing ", "monte.rst"), ("dynamic", "dynamic.rst"), ("leakage", "leakage.rst")):
    m = re.search(r"monte " + label + r" mu:(\S+) \S+\t monte sigma:(\S+) ", out)
    if not m:
        print(f"no {label} summary line"); bad = 1; continue
    mu, sig = float(m.group(1)), float(m.group(2))
    v = [float(x) for x in open(name).read().split()]
    fm = math.fsum(v) / len(v)
    fs = math.sqrt(math.fsum((x - fm) ** 2 for x in v) / len(v))
    # Each file value is rounded to 9 digits: the sigma carries that rounding
    # relative to the mean, not to itself.
    if abs(mu - fm) > 2e-8 * abs(fm) or abs(sig - fs) > 2e-8 * abs(fs) + 1e-9 * abs(fm):
        print(f"{label}: printed mu {mu} sigma {sig}, the file gives {fm} {fs}"); bad = 1
sys.exit(bad)
PY
}

for threads in 1 default; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name args files <<<"$c"
    rm -f monte.rst leakage.rst dynamic.rst logDistribution.txt stdout.txt
    # shellcheck disable=SC2086
    if [ "$threads" = 1 ]; then
      CORVANE_THREADS=1 "$build/corvane" $args >stdout.txt 2>stderr.txt </dev/null
    else
      "$build/corvane" $args >stdout.txt 2>stderr.txt </dev/null
    fi
    rc=$?
    [ $rc -eq 0 ] || { report "$name ($threads threads): status $rc"; continue; }
    if [ "$bless" = 1 ]; then
      [ "$threads" = 1 ] || continue
      mkdir -p "$golden/$name"
      # shellcheck disable=SC2086
      cp stdout.txt $files "$golden/$name/"
      echo "blessed $golden/$name"
      continue
    fi
    for f in $files; do
      cmp -s "$golden/$name/$f" "$f" || report "$name ($threads threads): $f differs from the golden file"
    done
    case $name in
      mc*)
        compare_summary "$golden/$name/stdout.txt" stdout.txt || report "$name ($threads threads): summary"
        check_file_stats stdout.txt || report "$name ($threads threads): summary is not the files' statistics"
        ;;
      *)
        cmp -s "$golden/$name/stdout.txt" stdout.txt || report "$name ($threads threads): standard output differs"
        ;;
    esac
  done
done
[ "$bless" = 1 ] && exit 0
[ $fail -eq 0 ] && echo "monte golden: ok"
exit $fail
