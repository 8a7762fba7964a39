#!/usr/bin/env python3
"""Checks that includes point down the layers, and that no modules include each other."""

import graphlib
import pathlib
import re
import sys

# Lowest first.
LAYERS = [
    "base", "schema", "geo", "model", "org", "store", "proxy", "sync", "auth", "map", "services",
    "documents", "rireroro", "devadav", "planner", "zedavudav", "native_bridge",
]
SRC = pathlib.Path(__file__).resolve().parent.parent / "src"
INCLUDE = re.compile(r'^#include "(([^"/]+)/[^"]+)"', re.MULTILINE)


def problems():
    uses = {}
    for file in sorted(SRC.rglob("*")):
        if file.suffix not in (".cc", ".h") or file.stem.endswith("_test"):
            continue
        path = file.relative_to(SRC)
        layer = path.parts[0]
        if layer not in LAYERS:
            yield f"src/{path}: {layer} is not a layer"
            continue
        for header, other in INCLUDE.findall(file.read_text()):
            if other == "testing":
                yield f"src/{path}: only tests may include {header}"
            elif other in LAYERS and LAYERS.index(other) > LAYERS.index(layer):
                yield f"src/{path}: {header} lies in a higher layer"
            elif (module := pathlib.Path(header).parent) != path.parent:
                uses.setdefault(str(path.parent), set()).add(str(module))
    try:
        graphlib.TopologicalSorter(uses).prepare()
    except graphlib.CycleError as cycle:
        yield "modules include each other: " + " <- ".join(cycle.args[1])


if __name__ == "__main__":
    sys.exit("\n".join(problems()) or None)
