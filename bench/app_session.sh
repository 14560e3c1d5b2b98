# SPDX-License-Identifier: Apache-2.0
# Sourced by the benchmarks that run the application (bench/startup, bench/idle). Gives them a
# private session bus, an X server, a scratch home with an unlocked keyring and the stand-in
# service on a free port. Before sourcing, set `probe`, `service` and `baseline` (may be empty);
# `bench_session "$@"` then checks them, runs the calling script again inside the session, and
# there sets `scratch`, `origin` and `xserver` (the Xvfb process, if found). `bench_wayland` adds a
# headless Weston in the same session and sets `wayland_display` and `compositor` (its process).

bench_pids=()

bench_cleanup() {
    for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}

bench_session() {
    for program in "$probe" "$service" ${baseline:+"$baseline"}; do
        [ -x "$program" ] || { echo "missing $program: build first (scripts/build.sh release)"; exit 1; }
    done
    if [ -z "${VELTROA_BENCH_INSIDE:-}" ]; then
        export VELTROA_BENCH_INSIDE=1
        exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
    fi
    xserver=$(pgrep -P "$PPID" Xvfb | head -n 1 || true)

    scratch=$(mktemp -d)
    trap bench_cleanup EXIT
    export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config"
    export XDG_CACHE_HOME="$scratch/cache"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    local keyring_env line
    keyring_env=$(printf 'veltroa-bench' | gnome-keyring-daemon --unlock --components=secrets --daemonize)
    for line in $keyring_env; do export "$line"; done

    "$service" --port 0 >"$scratch/service.log" 2>&1 &
    bench_pids+=($!)
    for _ in $(seq 100); do grep -q '^listening on ' "$scratch/service.log" && break; sleep 0.1; done
    local port
    port=$(sed -n 's|^listening on http://[^:]*:\([0-9]*\).*|\1|p' "$scratch/service.log" | head -n 1)
    [ -n "$port" ] || { echo "the stand-in service did not start"; cat "$scratch/service.log"; exit 1; }
    origin="http://localhost:$port"
}

bench_wayland() {
    command -v weston >/dev/null || { echo "weston is missing (scripts/install-deps.sh)"; exit 1; }
    wayland_display=veltroa-bench
    weston --backend=headless-backend.so --socket="$wayland_display" --width=1920 --height=1080 \
        --idle-time=0 --no-config --log="$scratch/weston.log" &
    compositor=$!
    bench_pids+=("$compositor")
    for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$wayland_display" ] && break; sleep 0.1; done
    [ -S "$XDG_RUNTIME_DIR/$wayland_display" ] || { echo "weston did not start"; cat "$scratch/weston.log"; exit 1; }
}

# A profile folder under the scratch home whose settings point at the stand-in service.
bench_live_profile() {
    mkdir -p "$1/com.veltroa.app"
    sqlite3 "$1/com.veltroa.app/store.sqlite3" <<SQL
CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO kv(key, value) VALUES ('tarvane:settings', '{"apiBase":"$origin","refreshSeconds":30}');
SQL
}
