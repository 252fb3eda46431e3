#!/bin/bash
# --json and --report end to end on c17, c432 and the sequential s27 with
# --workdir: the JSON parses, agrees with the report printed on standard output,
# and its timing yield, slack, paths (three, most likely to fail first, their
# increments adding up to their arrivals) and criticality probabilities are
# consistent; the text report carries the same figures; standard output is the
# same as without the options.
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

for c in c17 c432 s27; do
  "$exe" --workdir wd --json out/$c.json --report out/$c.txt --paths 3 $c -T -stat 4 4 3 1 300 >$c.out 2>$c.err ||
    report "$c: status $?: $(head -3 $c.err)"
  (cd wd && "$exe" $c -T -stat 4 4 3 1 300 >../$c.plain.out 2>/dev/null)
  diff <(grep -v "time elapsed" $c.out) <(grep -v "time elapsed" $c.plain.out) >/dev/null ||
    report "$c: standard output differs with --json/--report"
  [ -s wd/circuit.flp ] && [ ! -e circuit.flp ] || report "$c: circuit.flp not written in the working directory"
  SCHEMA=$src/docs/timing-report.schema.json python3 - "$c" out/$c.json $c.out out/$c.txt <<'PY' || report "$c: JSON or report check"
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
prob = [g["criticality_probability"] for g in ranked]
if prob != sorted(prob, reverse=True): bad.append("ranking not by criticality probability")
if len(ranked) != min(20, inp["gates"]): bad.append(f"{len(ranked)} ranked gates")
# The optimiser's criticality sums over the end points a gate reaches (each counts 1).
if any(s["criticality_end_point_sum"] < 0.5 for s in path[-1:]): bad.append("last stage of the critical path not critical")
# The timing report: slack per end point and for the circuit, paths, probabilities.
t = res["timing_report"]
# Every field of the timing report is documented in its schema.
import jsonschema, os
schema = json.load(open(os.environ["SCHEMA"]))
try:
    jsonschema.validate(t, schema)
except jsonschema.ValidationError as e:
    bad.append("timing_report against docs/timing-report.schema.json: " + e.message)
eps = t["end_points"]
close(sum(e["p_latest"] for e in eps), 1.0, "end-point weights", 1e-6)
if not all(0.0 <= g["criticality_probability"] <= 1.0 for g in t["gates"]): bad.append("criticality outside [0, 1]")
if len(t["gates"]) != inp["gates"]: bad.append("gates of the layout")
close(t["circuit_slack_ps"]["mean"], 1000.0 - d["mean"], "circuit slack", 1e-9)
close(t["circuit_p_slack_negative"], 1.0 - y["probability"], "circuit P(slack < 0)", 1e-9)
for e in eps:
    close(e["slack_ps"]["mean"], e["required_ps"] - e["arrival_ps"]["mean"], e["name"] + " slack mean", 1e-9)
    close(e["slack_ps"]["sigma"], e["arrival_ps"]["sigma"], e["name"] + " slack sigma", 1e-9)
want = min(3, len(eps))
paths = t["paths"]
if len(paths) != want or len({p["endpoint"] for p in paths}) != want: bad.append(f"{len(paths)} paths for --paths 3")
key = [(-p["p_slack_negative"], p["slack_ps"]["mean"]) for p in paths]
if key != sorted(key): bad.append(f"paths not in the order of failing: {key}")
for p in paths:
    pts = p["points"]
    inc = sum(r["increment_ps"]["mean"] for r in pts)
    close(inc, pts[-1]["arrival_ps"]["mean"], p["endpoint"] + " increments", 1e-5)
    close(pts[-1]["arrival_ps"]["mean"], p["arrival_ps"]["mean"], p["endpoint"] + " final arrival", 1e-9)
    if pts[0]["type"] != "start" or pts[0]["point"] != p["startpoint"]: bad.append(f"{p['endpoint']}: first point {pts[0]}")
    # Text: a row per point, in the same order.
    sec = txt.split(f"Path {paths.index(p) + 1}: to {p['endpoint']} ")[1].split("\n\n")[1]
    rows = [l.split() for l in sec.splitlines()[2:]]
    if [(r[0], r[1]) for r in rows] != [(q["point"], q["type"]) for q in pts]: bad.append(f"report rows of {p['endpoint']}")
    if abs(float(rows[-1][-3]) - pts[-1]["arrival_ps"]["mean"]) > 1e-3: bad.append("report arrival")
# The text report: the yield line and the slack section.
if f"P(delay <= 1000 ps)" not in txt: bad.append("report: yield line")
if "circuit slack" not in txt: bad.append("report: circuit slack")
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
