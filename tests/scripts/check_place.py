#!/usr/bin/env python3
"""Checks that a placement is legal for its Bookshelf placer input.

Usage: check_place.py [--pads-moved] <ckt.bench.aux> <out.pl>

Every node is placed exactly once; every cell's lower-left corner is on a row and on a
site of that row, the cell lies inside the row, and no two cells overlap; every
terminal stays where the input .pl put it (with --pads-moved, as corvane-place --from
places them: anywhere). Prints the half-perimeter wirelength.
"""
import os
import sys

args = sys.argv[1:]
pads_moved = "--pads-moved" in args
aux, pl = [a for a in args if a != "--pads-moved"]
d = os.path.dirname(aux)
files = {os.path.splitext(f)[1]: os.path.join(d, f) for f in open(aux).read().split(":", 1)[1].split()}


def lines(path):
    for line in open(path):
        tok = line.split("#", 1)[0].split()
        if tok and tok[0] != "UCLA":
            yield tok


nodes = {}
for tok in lines(files[".nodes"]):
    if tok[0] in ("NumNodes", "NumTerminals"):
        continue
    nodes[tok[0]] = (float(tok[1]), float(tok[2]), len(tok) > 3 and tok[3] == "terminal")
rows, row = [], {}
for tok in lines(files[".scl"]):
    if tok[0] == "CoreRow":
        row = {}
    elif tok[0] == "End":
        rows.append(row)
    else:
        for i in range(0, len(tok) - 2, 3):
            row[tok[i]] = tok[i + 2]
fixed = {}
for tok in lines(files[".pl"]):
    if nodes[tok[0]][2]:
        fixed[tok[0]] = (float(tok[1]), float(tok[2]))

errors, placed = [], {}
with open(pl) as f:
    body = f.read().split("\n")[4:]          # the reader skips four header lines
for no, line in enumerate(body, 5):
    tok = line.split()
    if not tok:
        continue
    if len(tok) < 5 or tok[3] != ":":
        errors.append("%d: malformed record %r" % (no, line))
        continue
    if tok[0] in placed:
        errors.append("%d: %s placed twice" % (no, tok[0]))
    placed[tok[0]] = (float(tok[1]), float(tok[2]))
missing = set(nodes) - set(placed)
if missing:
    errors.append("%d nodes not placed, e.g. %s" % (len(missing), sorted(missing)[0]))
extra = set(placed) - set(nodes)
if extra:
    errors.append("unknown nodes placed, e.g. %s" % sorted(extra)[0])

by_row = {}
for name, (x, y) in placed.items():
    if name not in nodes:
        continue
    w, h, term = nodes[name]
    if term:
        if not pads_moved and fixed.get(name) != (x, y):
            errors.append("terminal %s moved from %s to %s" % (name, fixed.get(name), (x, y)))
        continue
    match = [r for r in rows if float(r["Coordinate"]) == y]
    if not match:
        errors.append("%s at y=%g is not on a row" % (name, y))
        continue
    r = match[0]
    origin, site, n = float(r["SubrowOrigin"]), float(r["Sitespacing"]), float(r["NumSites"])
    k = (x - origin) / site
    if abs(k - round(k)) > 1e-9:
        errors.append("%s at x=%g is not on a site" % (name, x))
    if x < origin - 1e-9 or x + w > origin + n * site + 1e-9 or h > float(r["Height"]) + 1e-9:
        errors.append("%s at (%g, %g) lies outside its row" % (name, x, y))
    by_row.setdefault(y, []).append((x, w, name))
for y, cells in by_row.items():
    cells.sort()
    for (x0, w0, a), (x1, _, b) in zip(cells, cells[1:]):
        if x0 + w0 > x1 + 1e-9:
            errors.append("%s and %s overlap in the row at y=%g" % (a, b, y))

hpwl = 0.0
nets, cur = [], None
for tok in lines(files[".nets"]):
    if tok[0] in ("NumNets", "NumPins"):
        continue
    if tok[0] == "NetDegree":
        cur = []
        nets.append(cur)
    else:
        cur.append(tok[0])
for net in nets:
    if len(net) < 2:
        continue
    xs = [placed[p][0] + nodes[p][0] / 2 for p in net]
    ys = [placed[p][1] + nodes[p][1] / 2 for p in net]
    hpwl += max(xs) - min(xs) + max(ys) - min(ys)
if errors:
    print("%s: %d problems\n  " % (pl, len(errors)) + "\n  ".join(errors[:20]))
    sys.exit(1)
print("%s: legal, %d nodes, HPWL %.6g" % (pl, len(placed), hpwl))
