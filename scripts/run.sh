#!/usr/bin/env bash
# Installs the dependencies, builds the client against the loopback service,
# starts that service and runs the client.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
port="${VELMORA_LOCAL_PORT:-8787}"

bash scripts/install-deps.sh
cmake -S . -B build-local -G Ninja -DVELMORA_SERVER_URL="http://127.0.0.1:$port"
cmake --build build-local

build-local/tests/service/loopback-service --port "$port" &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT

client=build-local/src/runner/quorin
if [ -x "$client" ]; then
  "$client" "$@"
else
  echo "The client has no window yet: only the loopback service runs, with the demo user it printed. Ctrl+C stops it."
  wait "$service"
fi
