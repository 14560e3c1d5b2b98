#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and runs Veltroa against the local stand-in service, in a
# demo profile of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
if [ -x build/bin/veltroa-devservice ] && [ -f scripts/demo.sh ]; then
    exec bash scripts/demo.sh
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a build/bin/veltroa
fi
exec build/bin/veltroa
