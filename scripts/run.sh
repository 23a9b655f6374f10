#!/usr/bin/env bash
# Installs the dependencies, builds the client and the loopback service (and
# nothing else), starts that service and opens the client's window against it.
# The service keeps its accounts and conversations in the user's data folder,
# so they survive restarts; it prints where its mailbox is and two demo
# accounts to sign in with.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
port="${VELMORA_LOCAL_PORT:-8787}"
data="${XDG_DATA_HOME:-$HOME/.local/share}/velmora/loopback-service"

bash scripts/install-deps.sh
cmake -S . -B build-local -G Ninja -DVELMORA_SERVER_URL="http://127.0.0.1:$port"
cmake --build build-local --target quorin loopback-service

mkdir -p "$data"
chmod 700 "$data"
console="$data/console.log"
: > "$console"
# Its lines (start, then every mail it sends) show here and in the log.
build-local/tests/service/loopback-service --port "$port" --data "$data" > >(tee "$console") 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT

for _ in $(seq 1 300); do
    if [ "$(grep -c '^Demo account: ' "$console")" -ge 2 ]; then
        break
    fi
    if ! kill -0 "$service" 2>/dev/null; then
        echo "The loopback service did not start (see above)." >&2
        exit 1
    fi
    sleep 0.1
done
echo "Its accounts and conversations are kept in $data."
echo "Sign in with a demo account above; the codes and links it mails show here and in its mailbox."

build-local/src/runner/quorin "$@"
