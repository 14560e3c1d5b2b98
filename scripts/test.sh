#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: inside a private D-Bus session with an
# unlocked gnome-keyring (the real Secret Service) and a scratch profile, then starts the real
# application under Xvfb for a few seconds to be sure it comes up and stays up; then builds the
# Debian package, installs it and starts it from its menu entry (scripts/package-check.sh).
# Usage: scripts/test.sh [preset]   (release by default; "asan" for the sanitizer build)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
bash scripts/install-deps.sh
bash scripts/build.sh "$preset"
status=0
dbus-run-session -- bash scripts/test-session.sh "$preset" || status=$?
# The Debian package, installed and started from its menu entry (release builds only).
if [ "$preset" = release ]; then
    bash scripts/package-check.sh || status=1
fi
exit "$status"
