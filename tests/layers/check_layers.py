#!/usr/bin/env python3
"""Checks the layers of the Holter library by its #include "..." lines.

  check_layers.py SOURCE_ROOT

Each folder of pexolin/ and HolterSource/ belongs to a layer; a file
includes headers of its own folder and of folders in lower layers only.
Folders of the same layer (posix/ and win32/) do not include each other.
Headers named without a folder are the public headers in include/. Any
include that points up or sideways, a folder that has no layer, an include
of a folder outside the library and any circle between folders fail.
"""
import os
import re
import sys

# Bottom first. The platform's headers (and the portable code over them)
# are the interface the base is written against; the posix and win32
# folders implement it and may use the base.
LAYERS = [
    ("pexolin/platform", "system services: their interface and portable code"),
    ("pexolin/base", "log, text helpers, OLE date, patient model, string table, build settings, bytes"),
    ("pexolin/platform/posix", "the system services on Linux"),
    ("pexolin/platform/win32", "the system services on Windows"),
    ("HolterSource", "the reader: recorder protocol, stream, data file, filters, detectors, coder"),
    ("pexolin", "exports, application object, dialogs, XML, information block"),
]
RANK = {
    "pexolin/platform": 0,
    "pexolin/base": 1,
    "pexolin/platform/posix": 2,
    "pexolin/platform/win32": 2,
    "HolterSource": 3,
    "pexolin": 4,
}
TOP_FOLDERS = ("pexolin", "HolterSource")
SOURCE = re.compile(r"\.(h|hpp|c|cpp|in)$")
# Folders that hold no C or C++ sources.
NOT_SOURCE = {"pexolin/res", "pexolin/config"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def sources(root):
    for top in TOP_FOLDERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            rel = os.path.relpath(folder, root).replace(os.sep, "/")
            if rel in NOT_SOURCE:
                continue
            for name in sorted(files):
                if SOURCE.search(name):
                    yield rel, rel + "/" + name


def find_cycle(edges):
    """A list of folders that runs in a circle, or None."""
    state = {}

    def visit(node, path):
        state[node] = 1
        path.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = sys.argv[1]
    faults = []
    edges = {}
    count = 0
    for folder, path in sources(root):
        count += 1
        if folder not in RANK:
            faults.append(f"{path}: folder {folder} has no layer")
            continue
        with open(os.path.join(root, path), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                target_folder = os.path.dirname(target)
                if target_folder == "" or target_folder == folder:
                    continue
                where = f"{path}:{number}: includes {target}"
                if target_folder not in RANK:
                    faults.append(f"{where}, outside the library's layers")
                    continue
                edges.setdefault(folder, set()).add(target_folder)
                if RANK[target_folder] > RANK[folder]:
                    faults.append(f"{where}, a higher layer")
                elif RANK[target_folder] == RANK[folder]:
                    faults.append(f"{where}, a folder of the same layer")
    cycle = find_cycle(edges)
    if cycle:
        faults.append("folders in a circle: " + " -> ".join(cycle))
    if count == 0:
        faults.append(f"no sources found under {root}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{count} files; layers, bottom first:")
    for folder, what in LAYERS:
        print(f"  {folder}: {what}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
