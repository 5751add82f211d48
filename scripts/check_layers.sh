#!/usr/bin/env bash
# Fails (exit 1) when the folders of the suite include each other in a circle.
#
# Every source folder is one unit (base, protocol, protocol/bodies_xml,
# searcher, searcher/app, platform/<x>, netclient, netclient/base, ...), but
# model/, whose area folders are only folders of one library, is one unit as
# a whole. The #include "..." lines of the sources (tests, tools, bench and
# fuzz aside) give the edges between units; any circle is printed with one
# include line per step.
set -euo pipefail
cd "$(dirname "$0")/.."

exec python3 - "$@" <<'PY'
import os
import re
import sys

SKIPPED = {"tests", "tools", "bench", "fuzz", "scripts", "cmake", "config", ".git"}
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
WHOLE_UNITS = ("model",)  # folders whose subfolders belong to them
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit_of(path):
    folder = os.path.dirname(path)
    for whole in WHOLE_UNITS:
        if folder == whole or folder.startswith(whole + "/"):
            return whole
    return folder


def sources():
    for top in sorted(os.listdir(".")):
        if top in SKIPPED or top.startswith("build") or not os.path.isdir(top):
            continue
        for root, dirs, files in os.walk(top):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.normpath(os.path.join(root, name))


def resolve(including, target):
    for candidate in (target, os.path.join(os.path.dirname(including), target)):
        candidate = os.path.normpath(candidate)
        if os.path.isfile(candidate):
            return candidate
    return None


edges = {}  # unit -> {unit: "file includes file"}
for path in sources():
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    here = unit_of(path)
    if not here:
        continue
    for target in INCLUDE.findall(text):
        found = resolve(path, target)
        if found is None:
            continue
        there = unit_of(found)
        if not there or there == here or there.split("/")[0] in SKIPPED:
            continue
        edges.setdefault(here, {}).setdefault(there, "%s includes %s" % (path, found))

# Tarjan's strongly connected components; every component of more than one
# unit holds a circle.
index = {}
low = {}
stack = []
on_stack = set()
components = []
counter = [0]


def visit(v):
    work = [(v, iter(sorted(edges.get(v, {}))))]
    index[v] = low[v] = counter[0]
    counter[0] += 1
    stack.append(v)
    on_stack.add(v)
    while work:
        node, children = work[-1]
        advanced = False
        for w in children:
            if w not in index:
                index[w] = low[w] = counter[0]
                counter[0] += 1
                stack.append(w)
                on_stack.add(w)
                work.append((w, iter(sorted(edges.get(w, {})))))
                advanced = True
                break
            if w in on_stack:
                low[node] = min(low[node], index[w])
        if advanced:
            continue
        work.pop()
        if work:
            parent = work[-1][0]
            low[parent] = min(low[parent], low[node])
        if low[node] == index[node]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == node:
                    break
            if len(component) > 1:
                components.append(sorted(component))


units = set(edges)
for targets in edges.values():
    units.update(targets)
for unit in sorted(units):
    if unit not in index:
        visit(unit)


def circle_in(component):
    # A shortest way back to the first unit, inside the component.
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(edges.get(node, {})):
            if nxt not in members:
                continue
            if nxt == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                path.reverse()
                return path + [start]
            if nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return component


if not components:
    print("check_layers: no include circle between %d folders" % len(units))
    sys.exit(0)
for component in components:
    circle = circle_in(component)
    print("check_layers: include circle: " + " -> ".join(circle))
    for a, b in zip(circle, circle[1:]):
        print("  %s -> %s: %s" % (a, b, edges[a][b]))
sys.exit(1)
PY
