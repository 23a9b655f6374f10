#!/usr/bin/env bash
# Builds and runs every benchmark (optionally only those matching a filter).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCHMARKS=ON
cmake --build build-bench
for bench in build-bench/bench/bench_*; do
  # Only the programs: the build folder also holds the targets' own folders.
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_filter="${1:-.}"
done
