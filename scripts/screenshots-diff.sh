#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Renders every scene of this tree and compares the pictures with those of an earlier rendering,
# for example one made on main before a change of look. Differing pairs are written, with the
# changed pixels in red, to <old folder>-diff.
# Usage: scripts/screenshots-diff.sh <old folder> [new folder]
set -euo pipefail
cd "$(dirname "$0")/.."
old="${1:?usage: scripts/screenshots-diff.sh <old folder> [new folder]}"
new="${2:-$(mktemp -d)}"
[ -d build ] || cmake --preset release >/dev/null
cmake --build --preset release --target veltroa-screenshots veltroa-screenshot-diff >/dev/null
QT_QPA_PLATFORM=offscreen build/bin/veltroa-screenshots "$new" >/dev/null
QT_QPA_PLATFORM=offscreen build/bin/veltroa-screenshot-diff "$old" "$new" "${old%/}-diff"
