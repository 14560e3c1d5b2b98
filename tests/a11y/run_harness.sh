#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the accessibility harness headless: in a private network namespace, so the stand-in service
# can take port 3000 (the one local origin the application admits) whatever else runs on this
# machine; in a private session bus; on Xvfb with the AT-SPI bus (a11y_harness.py starts those).
# Usage: run_harness.sh <veltroa-a11y-probe> <veltroa-devservice> [harness options]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${VELTROA_A11Y_NETWORK:-}" ]; then
    if unshare --user --map-root-user --net true 2>/dev/null; then
        exec env VELTROA_A11Y_NETWORK=private unshare --user --map-root-user --net -- bash "$0" "$@"
    fi
    echo "a11y: no private network namespace here; the stand-in service needs port 3000 free" >&2
    export VELTROA_A11Y_NETWORK=shared
fi
exec dbus-run-session -- /usr/bin/python3 "$here/a11y_harness.py" "$@"
