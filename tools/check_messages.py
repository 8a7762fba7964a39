#!/usr/bin/env python3
"""Checks that the library encodes and prints messages only through src/schema/wire."""

import pathlib
import re
import sys

SRC = pathlib.Path(__file__).resolve().parent.parent / "src"
RULES = [
    (r"Serialize(Partial)?(As|To)(String|Array)", "does not check UTF-8; use wire::Encode"),
    (r"Parse(Partial)?From(String|Array)", "has a lower depth limit; use wire::Decode"),
    (r"(Short|Utf8)?DebugString", "prints secrets; use wire::LogText"),
]


def problems():
    for file in sorted(SRC.rglob("*")):
        if file.suffix not in (".cc", ".h") or file.stem.endswith("_test"):
            continue
        if file.parent == SRC / "schema" / "wire":
            continue
        for name, reason in RULES:
            if call := re.search(rf"(?:\.|->)({name})\(", file.read_text()):
                yield f"src/{file.relative_to(SRC)}: {call[1]} {reason}"


if __name__ == "__main__":
    sys.exit("\n".join(problems()) or None)
