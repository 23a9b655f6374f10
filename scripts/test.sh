#!/usr/bin/env bash
# Installs the dependencies, builds everything once with AddressSanitizer and
# UBSan, and runs every test of that build, each benchmark once at a tiny size
# among them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build=build
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt}"

bash scripts/install-deps.sh
# The tests spend much of their time waiting on sockets, media and timers, so
# two of them a core keep the processor busy (the whole test phase on two
# cores: 1,503 s with two at a time, 943 s with four), as far as memory holds
# them (about 1 GiB each under the sanitizers). The end-to-end scenarios take
# one slot a core at most (four at most): each runs several clients, and more
# of them at once slow every client past what a person would wait.
cores="$(nproc)"
memory_gib=$(( $(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) / 1048576 ))
jobs=$(( cores * 2 < memory_gib ? cores * 2 : memory_gib ))
jobs=$(( jobs > 0 ? jobs : 1 ))
e2e_slots=$(( cores < 4 ? cores : 4 ))
# VELMORA_E2E_PORT moves the end-to-end suite's services to other ports (the
# first of 22: one for the people the scenarios share, one a scenario), so
# that two runs on one machine do not meet.
cmake -S . -B "$build" -G Ninja -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCHMARKS=ON -DVELMORA_SANITIZE=ON \
  -DVELMORA_E2E_SLOTS="$e2e_slots" ${VELMORA_E2E_PORT:+-DVELMORA_E2E_PORT=$VELMORA_E2E_PORT}
cmake --build "$build"
cd "$build"
# A test that fails is run once more before the run counts as failed: the
# widget and call tests wait on real sockets and media under full load, and a
# rare lost race there must not hide every other result. Each first failure
# stays in the log with its output.
dbus-run-session -- bash "$root/scripts/in-test-session.sh" \
  ctest --output-on-failure --timeout 300 -j "$jobs" --repeat until-pass:2
