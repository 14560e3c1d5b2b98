#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs Veltroa against the local stand-in service, in a demo profile of its own: the
# application's store lives under $VELTROA_DEMO_HOME (default ~/.local/share/veltroa-demo), never
# in the user's real profile. The service is stopped when the application quits.
# Needs a release build (build/bin) and the sqlite3 command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."

service=build/bin/veltroa-devservice
app=build/bin/veltroa
for program in "$service" "$app"; do
    if [ ! -x "$program" ]; then
        echo "demo: $program is missing; build first (cmake --preset release && cmake --build --preset release)" >&2
        exit 1
    fi
done
if ! command -v sqlite3 >/dev/null; then
    echo "demo: the sqlite3 command-line tool is needed (apt-get install sqlite3)" >&2
    exit 1
fi

demo_home="${VELTROA_DEMO_HOME:-$HOME/.local/share/veltroa-demo}"
store_dir="$demo_home/com.veltroa.app"
mkdir -p "$store_dir"

# Point the demo profile's settings at the local service; its other stored values stay.
sqlite3 "$store_dir/store.sqlite3" <<'SQL'
PRAGMA busy_timeout=5000;
CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO kv(key, value) VALUES ('tarvane:settings', '{"apiBase":"http://localhost:3000","refreshSeconds":30}')
    ON CONFLICT(key) DO UPDATE SET value = excluded.value;
SQL

log="$demo_home/devservice.log"
# Demo accounts are kept next to the profile, so a registered user can sign in again next time.
"$service" --port 3000 --db "$demo_home/devservice.sqlite3" >"$log" 2>&1 &
service_pid=$!
stop_service() {
    if kill -0 "$service_pid" 2>/dev/null; then
        kill -TERM "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
}
trap stop_service EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for _ in $(seq 100); do
    if grep -q '^listening on ' "$log" 2>/dev/null; then
        break
    fi
    if ! kill -0 "$service_pid" 2>/dev/null; then
        echo "demo: the stand-in service did not start (is port 3000 in use?):" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^listening on ' "$log"; then
    echo "demo: the stand-in service did not report that it is listening" >&2
    exit 1
fi
echo "demo: $(head -n 1 "$log"); profile in $demo_home"

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    XDG_DATA_HOME="$demo_home" xvfb-run -a "$app" || status=$?
else
    XDG_DATA_HOME="$demo_home" "$app" || status=$?
fi
exit "$status"
