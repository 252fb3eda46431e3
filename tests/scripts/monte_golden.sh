#!/usr/bin/env bash
# End-to-end regression of the sampling, corner and sweep modes against outputs kept
# in tests/golden/monte/ and compared under tests/golden/monte/RULE (byte for byte but
# for the elapsed-time line): "-mc" and "-mc0" on c432 and s5378 (standard output,
# monte.rst, leakage.rst, dynamic.rst), "-conv" on c432 (standard output) and "-v" on
# c17 (standard output, logDistribution.txt, with and without wires). The printed
# summary must also be the sample statistics of the result files themselves
# (relative 2e-8; the files carry 9 significant digits). Every run is repeated with
# CORVANE_THREADS=1 and with the default thread count. With CORVANE_BLESS=1 the golden
# files are rewritten from the one-thread runs instead (only after reviewing the
# change; tests/golden/bless.sh).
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
compare=$src/tests/support/golden_compare.py
thread_counts="1 default"
[ "${CORVANE_BLESS:-0}" = 1 ] && thread_counts=1
fail=0
report() { echo "FAIL $1"; fail=1; }

# Case name, then the command line after the program name, then the files it writes
# (its standard output is kept as stdout.txt).
cases=(
  "mc_c432|c432 -T -mc 4 4 3 1 300 100|monte.rst leakage.rst dynamic.rst"
  "mc0_c432|c432 -T -mc0 4 4 3 1 300 100|monte.rst leakage.rst dynamic.rst"
  "mc_s5378|s5378 -T -mc 8 8 4 1 300 16|monte.rst leakage.rst dynamic.rst"
  "mc0_s5378|s5378 -T -mc0 8 8 4 1 300 16|monte.rst leakage.rst dynamic.rst"
  "conv_c432|c432 -T -conv 4 4 3 1 300|"
  "v_c17|c17 -T -v 4 4 3 1 300 1|logDistribution.txt"
  "v0_c17|c17 -T -v 4 4 3 1 300 0|logDistribution.txt"
)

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

for threads in $thread_counts; do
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
    pairs=()
    for f in stdout.txt $files; do pairs+=("$golden/$name/$f" "$work/$f"); done
    python3 "$compare" "${pairs[@]}" || report "$name ($threads threads): output differs from the golden files"
    case $name in
      mc*) check_file_stats stdout.txt || report "$name ($threads threads): summary is not the files' statistics" ;;
    esac
  done
done
[ $fail -eq 0 ] && echo "monte golden: ok"
exit $fail
