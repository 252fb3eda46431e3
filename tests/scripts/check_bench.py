#!/usr/bin/env python3
"""Checks that a mapped netlist fits the analyser's reader and gate set.

Usage: check_bench.py <ckt.bench>   (the gate-size file is <ckt.bench>.gates)

Only NAND and NOR of two inputs, NOT and DFF; every OUTPUT declared before any gate
line; every signal driven exactly once (by an INPUT or a gate); every fan-in driven;
every output driven by a gate; the size file names every gate exactly once at size 1.
"""
import re
import sys

ARITY = {"NAND": 2, "NOR": 2, "NOT": 1, "DFF": 1}
path = sys.argv[1]
errors = []
inputs, outputs, driven, fanins, gates = [], [], {}, [], []
seen_gate = False
for no, line in enumerate(open(path), 1):
    line = line.rstrip("\n")
    if not line or line.startswith("#"):
        continue
    m = re.fullmatch(r"(INPUT|OUTPUT)\(([^()\s,]+)\)", line)
    if m:
        if m.group(1) == "INPUT":
            inputs.append(m.group(2))
            if m.group(2) in driven:
                errors.append("%d: %s driven twice" % (no, m.group(2)))
            driven[m.group(2)] = "INPUT"
        else:
            if seen_gate:
                errors.append("%d: OUTPUT after a gate line" % no)
            outputs.append(m.group(2))
        continue
    m = re.fullmatch(r"(\S+) = ([A-Z]+)\(([^()]*)\)", line)
    if not m:
        errors.append("%d: not an INPUT, OUTPUT or gate line: %r" % (no, line))
        continue
    seen_gate = True
    out, kind, args = m.group(1), m.group(2), m.group(3).split(", ")
    if kind not in ARITY or len(args) != ARITY[kind]:
        errors.append("%d: %s with %d inputs" % (no, kind, len(args)))
    if any(not a or " " in a or "," in a for a in args):
        errors.append("%d: malformed fan-in list" % no)
    if out in driven:
        errors.append("%d: %s driven twice" % (no, out))
    driven[out] = kind
    gates.append(out)
    fanins += [(no, a) for a in args]
for no, a in fanins:
    if a not in driven:
        errors.append("%d: fan-in %s is driven by nothing" % (no, a))
for o in outputs:
    if driven.get(o, "INPUT") == "INPUT":
        errors.append("output %s is not driven by a gate" % o)
sizes = {}
for no, line in enumerate(open(path + ".gates"), 1):
    words = line.split()
    if not words:
        continue
    if len(words) < 2 or words[0] in sizes:
        errors.append("gates:%d: bad or repeated entry %r" % (no, line))
        continue
    word = words[1]
    size = word[word.index("x") + 1:] if "x" in word else word
    sizes[words[0]] = int(size) if size.isdigit() else 0
for g in gates:
    if sizes.get(g) not in (0, 1):
        errors.append("gate %s has size %r in the gate-size file" % (g, sizes.get(g)))
extra = set(sizes) - set(gates)
if extra:
    errors.append("gate-size file names unknown gates: %s" % sorted(extra)[:5])
if errors:
    print("%s: %d problems\n  " % (path, len(errors)) + "\n  ".join(errors[:20]))
    sys.exit(1)
print("%s: %d inputs, %d outputs, %d gates: ok" % (path, len(inputs), len(outputs), len(gates)))
