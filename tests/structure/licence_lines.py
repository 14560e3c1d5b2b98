#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fails when a source file does not name the project's licence in its first lines.

Usage: licence_lines.py TOP_DIR   (the source tree; build folders are skipped)
"""
import pathlib
import sys

LINE = "SPDX-License-Identifier: Apache-2.0"
SUFFIXES = {".cpp", ".h", ".py", ".sh", ".cmake"}
SKIP = {".git"}


def is_source(path: pathlib.Path) -> bool:
    return path.suffix in SUFFIXES or path.name == "CMakeLists.txt"


def missing(top: pathlib.Path):
    for path in sorted(top.rglob("*")):
        rel = path.relative_to(top)
        if any(part in SKIP or part.startswith("build") for part in rel.parts):
            continue
        if not path.is_file() or not is_source(path):
            continue
        with path.open(encoding="utf-8", errors="replace") as f:
            head = [f.readline() for _ in range(3)]
        if not any(LINE in line for line in head):
            yield rel


def main() -> int:
    top = pathlib.Path(sys.argv[1])
    bad = list(missing(top))
    for rel in bad:
        print(f"{rel}: no '{LINE}' in its first three lines")
    print(f"{len(bad)} file(s) without the licence line")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
