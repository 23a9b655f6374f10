#!/usr/bin/env bash
# Installs the dependencies, builds the client and the loopback service (and
# nothing else), starts that service and opens the client's window against it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
port="${VELMORA_LOCAL_PORT:-8787}"

bash scripts/install-deps.sh
cmake -S . -B build-local -G Ninja -DVELMORA_SERVER_URL="http://127.0.0.1:$port"
cmake --build build-local --target quorin loopback-service

build-local/tests/service/loopback-service --port "$port" &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT

build-local/src/runner/quorin "$@"
