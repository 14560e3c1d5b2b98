#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and runs every test: inside a private D-Bus session with an
# unlocked gnome-keyring (the real Secret Service) and a scratch profile, then starts the real
# application under Xvfb for a few seconds to be sure it comes up and stays up. A release run also
# runs the tests labelled "threaded" under ThreadSanitizer (build-tsan/). Then it builds the
# Debian package, installs it and starts it from its menu entry (scripts/package-check.sh).
# Usage: scripts/test.sh [preset]   (release by default; "asan" for the sanitizer build)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
bash scripts/install-deps.sh
started=$SECONDS
bash scripts/build.sh "$preset"
echo "Built $preset in $((SECONDS - started)) s"
# The threaded parts again under ThreadSanitizer (only the tests that need it are built).
if [ "$preset" = release ]; then
    started=$SECONDS
    bash scripts/build.sh tsan --target veltroa_threaded_tests
    echo "Built the threaded tests under ThreadSanitizer in $((SECONDS - started)) s"
    export VELTROA_TSAN=1
fi
status=0
started=$SECONDS
dbus-run-session -- bash scripts/test-session.sh "$preset" || status=$?
echo "Ran the tests in $((SECONDS - started)) s"
# The Debian package, installed and started from its menu entry (release builds only).
if [ "$preset" = release ]; then
    bash scripts/package-check.sh || status=1
fi
exit "$status"
