#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DVELMORA_BUILD_TESTS=ON
cmake --build build
cd build
dbus-run-session -- bash "$root/scripts/in-test-session.sh" \
  ctest --output-on-failure --timeout 300 -j "$(nproc)"
