#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Renders the views and primitives to PNG files (at 1x and 2x, and with the whole application
# scaled to 1.5 and 2) in screenshots/ or the given folder.
# Usage: scripts/screenshots.sh [folder] [group…]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-screenshots}"
shift || true
bash scripts/build.sh release >/dev/null
QT_QPA_PLATFORM=offscreen build/bin/veltroa-screenshots "$out" "$@"
for scale in 1.5 2; do
    QT_QPA_PLATFORM=offscreen build/bin/veltroa-screenshots --scale "$scale" "$out" "$@"
done
