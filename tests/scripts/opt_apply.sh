#!/usr/bin/env bash
# "-opt" on c432 with a configuration whose size vectors repeat:
#  - every archive gene's gate-size file (--opt-out), put in place and analysed
#    with "-stat", gives the costs the archive recorded (archive.csv, and the
#    printed report at its digits);
#  - standard output, the gate files, archive.csv and the JSON record (but for
#    elapsed times) are identical with CORVANE_THREADS=1 and 2;
#  - a vector costed twice carries one cost in every generation's report;
#  - --opt-seed repeats and two seeds differ; --opt-time ends a run cleanly.
# Usage: opt_apply.sh <source dir> <build dir>
set -euo pipefail
src=$1
build=$2
cfg=$src/tests/golden/opt_c17/ga432.cfg
source "$src/tests/support/scratch_workdir.bash"
scratch_workdir "$src" c432
cd "$work"
bad=0
fail() { echo "opt apply: $*"; bad=1; }
args=(c432 -T -opt 4 4 3 1 300 "$cfg")

for t in 1 2; do
  CORVANE_THREADS=$t "$build/corvane" --opt-out "out$t" --json "run$t.json" "${args[@]}" > "stdout$t.txt" ||
    fail "run with $t threads failed"
done
cmp -s stdout1.txt stdout2.txt || fail "standard output differs between 1 and 2 threads"
diff -r out1 out2 > /dev/null || fail "result files differ between 1 and 2 threads"
python3 - "$@" <<'PY' || bad=1
import json, re, sys
def strip(p):
    d = json.load(open(p))
    for g in d["results"]["generation_best"]: g.pop("elapsed_s")
    d["results"].pop("run_time_s")
    d["inputs"]["optimiser"].pop("costing_workers")
    d["results"]["files"] = [f.split("/")[-1] for f in d["results"]["files"]]
    for a in d["results"]["archive"]: a["gate_file"] = a["gate_file"].split("/")[-1]
    return d
a, b = strip("run1.json"), strip("run2.json")
if a != b:
    print("opt apply: JSON records differ between 1 and 2 threads"); sys.exit(1)
r = a["results"]
if r["evaluations"] != r["distinct_size_vectors"] + r["cache_hits"] or r["cache_hits"] == 0:
    print("opt apply: counters do not add up or no vector repeated:", r["evaluations"], r["distinct_size_vectors"], r["cache_hits"]); sys.exit(1)
# One cost per size vector over every report of the run.
text = open("stdout1.txt").read()
seen = {}
for sizes, cost in re.findall(r"Gene \d+\n=========\n([^\n]*)\n=========\nRank:\d+\n(?:[^\n]*\n){3}([^\n]*)\n", text):
    if seen.setdefault(sizes, cost) != cost:
        print("opt apply: one size vector with two costs:", sizes[:60], seen[sizes], cost); sys.exit(1)
if len(seen) < 2:
    print("opt apply: no genes found in the report"); sys.exit(1)
PY

# Each archive gene against "-stat" on its gate file.
mkdir -p stat/DATA
ln -s "$work/LIB" stat/LIB
ln -s "$work/NORMTBL" stat/NORMTBL
cp -r DATA/c432 stat/DATA/c432
n=0
while IFS=, read -r gene dmu dsig pmu psig lmu lsig resized file; do
  [ "$gene" = gene ] && continue
  cp "out1/$file" stat/DATA/c432/c432.bench.gates
  (cd stat && "$build/corvane" --json stat.json c432 -T -stat 4 4 3 1 300 > stat.txt) || fail "-stat on $file failed"
  python3 - "$dmu" "$dsig" "$pmu" "$psig" "$lmu" "$lsig" stat/stat.json "$file" <<'PY' || bad=1
import json, sys
want = [float(x) for x in sys.argv[1:7]]
r = json.load(open(sys.argv[7]))["results"]
got = [r["delay_ps"]["mean"], r["delay_ps"]["sigma"], r["dynamic_power_uW"]["mean"], r["dynamic_power_uW"]["sigma"],
       r["leakage_power_uW"]["mean"], r["leakage_power_uW"]["sigma"]]
for w, g, name in zip(want, got, ["delay mean", "delay sigma", "dynamic mean", "dynamic sigma", "leakage mean", "leakage sigma"]):
    # The archive holds single-precision values: equal to one part in 1e6.
    if abs(w - g) > 1e-6 * max(abs(g), 1e-30):
        print("opt apply: %s: %s %.9g recorded, %.9g from -stat" % (sys.argv[8], name, w, g)); sys.exit(1)
PY
  n=$((n + 1))
done < out1/archive.csv
[ "$n" -gt 0 ] || fail "no archive gene in archive.csv"
[ "$(head -1 out1/c432.gene0.bench.gates | wc -w)" = 2 ] || fail "gate file lines are not \"<name> <cell>\""
[ "$(wc -l < out1/c432.gene0.bench.gates)" = "$(grep -c '=' DATA/c432/c432.bench)" ] ||
  fail "gate file does not list every gate"

# Seeds: the same seed repeats, another seed searches elsewhere.
"$build/corvane" --opt-seed 7 "${args[@]}" > seed7a.txt
"$build/corvane" --opt-seed 7 "${args[@]}" > seed7b.txt
"$build/corvane" --opt-seed 8 "${args[@]}" > seed8.txt
cmp -s seed7a.txt seed7b.txt || fail "--opt-seed 7 does not repeat"
cmp -s seed7a.txt seed8.txt && fail "--opt-seed 7 and 8 give the same run"
cmp -s seed7a.txt stdout1.txt && fail "--opt-seed 7 gives the unseeded run"

# A time limit passed at once: generation 0 only, then the normal end.
"$build/corvane" --opt-time 1e-6 --json time.json "${args[@]}" > time.txt || fail "--opt-time run failed"
grep -q "^1 Generations are done$" time.txt || fail "--opt-time: not stopped after generation 0"
grep -q "^Best Genes collected:" time.txt || fail "--opt-time: no final report"
grep -q '"stopped_by": "time limit"' time.json || fail "--opt-time: not recorded in the JSON"

[ "$bad" = 0 ] && echo "opt apply: ok ($n archive genes checked)"
exit "$bad"
