#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fails when a source file includes against the direction of the layers.

host <- service <- state <- alerts <- views <- frame <- app, with ui beside them: ui builds on host
only and serves alerts and everything above. A view folder includes only itself and views/common.
Usage: include_direction.py SRC_DIR
"""
import pathlib
import re
import sys

LAYERS = ["host", "service", "state", "alerts", "views", "frame", "app"]
# What each folder may include, besides itself.
ALLOWED = {name: set(LAYERS[:i]) for i, name in enumerate(LAYERS)}
ALLOWED["ui"] = {"host"}
for name in ("alerts", "views", "frame", "app"):
    ALLOWED[name].add("ui")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]*)"', re.M)


def problems(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        parts = path.relative_to(src).parts
        layer = parts[0]
        for match in INCLUDE.finditer(path.read_text(encoding="utf-8")):
            target, rest = match.group(1), match.group(2)
            where = f"{path.relative_to(src.parent)}: includes {target}/{rest}"
            if target == layer:
                if layer == "views" and len(parts) > 2:
                    view = rest.split("/", 1)[0]
                    if view not in (parts[1], "common"):
                        yield f"{where} (a view includes only its own folder and views/common)"
                continue
            if target not in ALLOWED:
                continue  # a third-party folder such as unicode/
            if target not in ALLOWED.get(layer, set()):
                yield f"{where} ({layer} may include {', '.join(sorted(ALLOWED[layer])) or 'nothing else'})"


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    found = list(problems(src))
    for problem in found:
        print(problem)
    print(f"{len(found)} include(s) against the direction of the layers")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
