#!/bin/bash
# --json and --report end to end on c17 and c432 with --workdir: the JSON parses,
# agrees with the report printed on standard output, and its timing yield, path
# and ranking are consistent; the text report carries the same figures; standard
# output is the same as without the options.
set -uo pipefail
src=$1
build=$2
exe="$build/corvane"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/wd" "$work/out"
for d in LIB DATA NORMTBL; do ln -s "$src/examples/$d" "$work/wd/$d"; done
cd "$work"
fail=0
report() { echo "FAIL $1"; fail=1; }

for c in c17 c432; do
  "$exe" --workdir wd --json out/$c.json --report out/$c.txt $c -T -stat 4 4 3 1 300 >$c.out 2>$c.err ||
    report "$c: status $?: $(head -3 $c.err)"
  (cd wd && "$exe" $c -T -stat 4 4 3 1 300 >../$c.plain.out 2>/dev/null)
  diff <(grep -v "time elapsed" $c.out) <(grep -v "time elapsed" $c.plain.out) >/dev/null ||
    report "$c: standard output differs with --json/--report"
  [ -s wd/circuit.flp ] && [ ! -e circuit.flp ] || report "$c: circuit.flp not written in the working directory"
  python3 - "$c" out/$c.json $c.out out/$c.txt <<'PY' || report "$c: JSON or report check"
import json, math, re, sys
ckt, jpath, outpath, txtpath = sys.argv[1:]
j = json.load(open(jpath))
out = open(outpath).read()
txt = open(txtpath).read()
bad = []
def close(a, b, what, rel=6e-6):  # the printed report has six significant digits
    if not abs(a - b) <= rel * max(abs(a), abs(b), 1e-12):
        bad.append(f"{what}: {a} vs {b}")
def printed(label):
    m = re.search(label + r"\s*([-0-9.e+]+)\s*\S+\s*sigma:\s*([-0-9.e+]+)", out)
    return float(m.group(1)), float(m.group(2))
inp, res = j["inputs"], j["results"]
if (inp["circuit"], inp["mode"], inp["grid_x"], inp["levels"], inp["frequency_GHz"], inp["temperature_K"]) != (ckt, "-stat", 4, 3, 1, 300):
    bad.append(f"inputs {inp}")
for key, label in (("delay_ps", "timing mean:"), ("dynamic_power_uW", "dynamic power mean:"), ("leakage_power_uW", "leakage power mean:")):
    mean, sigma = printed(label)
    close(res[key]["mean"], mean, key + " mean")
    close(res[key]["sigma"], sigma, key + " sigma")
close(res["area_um2"], float(re.search(r"Area: (\S+) um\^2", out).group(1)), "area")
d = res["delay_ps"]
y = res["timing_yield"]
close(y["clock_period_ps"], 1000.0, "period")
close(y["probability"], 0.5 * math.erfc(-(1000.0 - d["mean"]) / (d["sigma"] * math.sqrt(2))), "yield", 1e-9)
close(y["mean_plus_3sigma_ps"], d["mean"] + 3 * d["sigma"], "mean + 3 sigma", 1e-9)
close(y["delay_quantiles_ps"]["0.9"], d["mean"] + 1.2815515655446004 * d["sigma"], "90% quantile", 1e-8)
path = res["critical_path"]
if not path: bad.append("empty critical path")
arr = [s["arrival_ps"]["mean"] for s in path]
if arr != sorted(arr): bad.append(f"arrivals along the path decrease: {arr}")
if arr and arr[-1] > d["mean"] * (1 + 1e-6): bad.append("path arrives after the circuit delay")
if [s["stage"] for s in path] != list(range(1, len(path) + 1)): bad.append("stage numbers")
ranked = res["most_critical_gates"]
crit = [g["criticality"] for g in ranked]
if crit != sorted(crit, reverse=True): bad.append("ranking not by criticality")
if len(ranked) != min(20, inp["gates"]): bad.append(f"{len(ranked)} ranked gates")
# Criticality sums over the end points a gate reaches (each end point counts 1).
if not all(c >= 0 for c in crit): bad.append(f"negative criticality: {crit}")
if any(s["criticality"] < 0.5 for s in path[-1:]): bad.append("last stage of the critical path not critical")
# The text report: the yield, a row per stage and per ranked gate.
if f"P(delay <= 1000 ps)" not in txt: bad.append("report: yield line")
sec = txt.split("Critical path to ")[1]
rows = [l for l in sec.split("\n\n")[0].splitlines()[2:]]
if len(rows) != len(path): bad.append(f"report: {len(rows)} path rows for {len(path)} stages")
for s, row in zip(path, rows):
    f = row.split()
    if f[1] != s["gate"] or f[2] != s["cell"] or abs(float(f[4]) - s["arrival_ps"]["mean"]) > 1e-5 * abs(s["arrival_ps"]["mean"]) + 1e-9:
        bad.append(f"report row {row!r} vs {s}")
m = re.search(r"\n  delay\s+(\S+)\s+(\S+)\s+ps", txt)
close(float(m.group(1)), d["mean"], "report delay mean", 1e-5)
if "circuit.ptrace" not in res["files"]: bad.append("files")
for b in bad: print(b)
sys.exit(1 if bad else 0)
PY
done

# The sampling and corner modes and a conversion: their summaries in the JSON.
"$exe" --workdir wd --json out/mc.json c17 -T -mc 4 4 3 1 300 20 >mc.out 2>&1 || report "mc: status"
"$exe" --workdir wd --json out/conv.json c17 -T -conv 2 2 2 1 300 >conv.out 2>&1 || report "conv: status"
python3 - <<'PY' || report "mc/conv JSON"
import json, re
bad = []
mc = json.load(open("out/mc.json"))
out = open("mc.out").read()
mu, sig = map(float, re.search(r"monte timing  mu:(\S+) ps\s+monte sigma:(\S+) ps", out).groups())
if abs(mc["results"]["delay_ps"]["mean"] - mu) > 1e-6 * mu or mc["inputs"]["samples"] != 20: bad.append("mc")
if mc["results"]["files"] != ["monte.rst", "leakage.rst", "dynamic.rst"]: bad.append("mc files")
conv = json.load(open("out/conv.json"))
out = open("conv.out").read()
mean, sigma = map(float, re.search(r"delay: \nmean: (\S+) sigma: (\S+)", out).groups())
mx = float(re.search(r"max: (\S+)  min:", out).group(1))
r = conv["results"]
if abs(r["delay_ps"]["mean"] - mean) > 1e-5 * mean or abs(r["extremes"]["delay_max_ps"] - mx) > 1e-5 * mx: bad.append(f"conv {r}")
for b in bad: print(b)
raise SystemExit(1 if bad else 0)
PY
# An output folder that does not exist is refused before the run.
"$exe" --workdir wd --json nowhere/x.json c17 -T -stat 4 4 3 1 300 >bad.out 2>bad.err
rc=$?
[ $rc -eq 1 ] && grep -qF "can't write $(pwd -P)/nowhere/x.json: no folder $(pwd -P)/nowhere" bad.err && [ ! -s bad.out ] ||
  report "missing output folder: status $rc, $(cat bad.err)"
exit $fail
