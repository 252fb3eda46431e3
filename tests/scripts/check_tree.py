#!/usr/bin/env python3
"""Checks routing trees against the router net file they were made from.

Usage: check_tree.py <ckt.net> <ckt.tre>

Every net with a source has exactly one tree; node ids are positive and unique; the
one node with parent 0 is the "source" at the source pin's place; the "sink" nodes
are the net's Sink lines in their order and at their places; every parent exists;
the nodes form one tree reached from the source; every edge is horizontal or vertical.
"""
import sys

net_path, tre_path = sys.argv[1], sys.argv[2]


def coord(text):
    return int(round(float(text) * 10000))


nets, order = {}, []
for line in open(net_path):
    tok = line.split()
    if not tok:
        continue
    if tok[0] == "NET":
        cur = {"source": None, "sinks": []}
        nets[tok[1]] = cur
        order.append(tok[1])
    elif tok[0] == "Source":
        cur["source"] = (coord(tok[2]), coord(tok[3]))
    elif tok[0] == "Sink":
        cur["sinks"].append((coord(tok[2]), coord(tok[3])))

errors, trees, cur = [], {}, None
tokens = open(tre_path).read().split()
i = 0
while i < len(tokens):
    t = tokens[i]
    if t == "TREE":
        name = tokens[i + 1]
        if name in trees:
            errors.append("net %s has two trees" % name)
        cur = trees[name] = []
        i += 2
    elif t == "Pin":
        f = tokens[i + 1:i + 6]
        try:
            cur.append((int(f[0]), f[1], int(f[2]), int(f[3]), int(f[4])))
        except ValueError:
            errors.append("non-integer field in Pin %s" % " ".join(f))
        i += 6
    else:
        i += 1

for name in order:
    net = nets[name]
    if net["source"] is None:
        continue
    pins = trees.get(name)
    if pins is None:
        errors.append("net %s has no tree" % name)
        continue
    ids = {}
    for p in pins:
        if p[0] <= 0 or p[0] in ids:
            errors.append("%s: bad or repeated id %d" % (name, p[0]))
        ids[p[0]] = p
    roots = [p for p in pins if p[4] == 0]
    if len(roots) != 1 or roots[0][1] != "source" or roots[0][2:4] != net["source"]:
        errors.append("%s: the root is not one source node at the source pin" % name)
        continue
    if sum(p[1] == "source" for p in pins) != 1:
        errors.append("%s: more than one source node" % name)
    sinks = [p[2:4] for p in pins if p[1] == "sink"]
    if sinks != net["sinks"]:
        errors.append("%s: sink nodes %s differ from the net's sinks %s" % (name, sinks[:4], net["sinks"][:4]))
    children = {}
    for p in pins:
        if p[4] == 0:
            continue
        par = ids.get(p[4])
        if par is None:
            errors.append("%s: node %d has unknown parent %d" % (name, p[0], p[4]))
            continue
        if par[2] != p[2] and par[3] != p[3]:
            errors.append("%s: edge %d-%d is neither horizontal nor vertical" % (name, p[4], p[0]))
        children.setdefault(p[4], []).append(p[0])
    seen, stack = set(), [roots[0][0]]
    while stack:
        v = stack.pop()
        if v in seen:
            errors.append("%s: cycle through node %d" % (name, v))
            break
        seen.add(v)
        stack += children.get(v, [])
    if len(seen) != len(pins):
        errors.append("%s: %d of %d nodes are not reached from the source" % (name, len(pins) - len(seen), len(pins)))
extra = set(trees) - set(nets)
if extra:
    errors.append("trees for unknown nets, e.g. %s" % sorted(extra)[0])
if errors:
    print("%s: %d problems\n  " % (tre_path, len(errors)) + "\n  ".join(errors[:20]))
    sys.exit(1)
print("%s: %d trees ok" % (tre_path, len(trees)))
