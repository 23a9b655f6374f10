#!/usr/bin/env bash
# Measures what CI pays for the build, as a new user would see it: a fresh
# copy of the working tree, no compiler cache, two cores (taskset -c 0,1).
# Prints the clean-build time (as shipped, with tests), the rest of .ci/run
# (tests, sanitizer build and tests) and the whole .ci/run, with wall-clock
# and CPU (user+sys) seconds and the cost per thousand lines of C++.
# Usage: scripts/build-time.sh [--build-only]; BUILD_TIME_CORES=2,3 picks
# other cores.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores="${BUILD_TIME_CORES:-0,1}"

work="$(mktemp -d /tmp/quorin-build-time.XXXXXX)"
trap 'rm -rf "$work"' EXIT
copy="$work/velmora"
mkdir -p "$copy"
# The files git knows about, as they are in the working tree.
git -C "$root" ls-files -z --cached --others --exclude-standard --deduplicate |
  (cd "$root" && xargs -0 cp --parents -t "$copy")

lines=$(cd "$copy" && find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 cat | wc -l)
export CCACHE_DISABLE=1

# report LABEL WALL CPU: one line of figures, with the cost per thousand lines.
report() {
  awk -v label="$1" -v wall="$2" -v cpu="$3" -v lines="$lines" 'BEGIN {
    printf "%-12s wall %6.0f s (%5.1f min)  cpu %6.0f s  per 1000 lines: wall %5.1f s, cpu %5.1f s\n",
           label, wall, wall / 60, cpu, wall * 1000 / lines, cpu * 1000 / lines }'
}

# timed LABEL COMMAND...: runs the command on the chosen cores and reports
# its wall-clock and CPU (user+sys) seconds.
total_wall=0
total_cpu=0
timed() {
  local label="$1"; shift
  local times="$work/times"
  /usr/bin/time -f '%e %U %S' -o "$times" taskset -c "$cores" "$@" >"$work/$label.log" 2>&1 ||
    { tail -n 40 "$work/$label.log"; echo "$label failed" >&2; exit 1; }
  local wall user sys cpu
  read -r wall user sys <"$times"
  cpu=$(echo "$user + $sys" | bc)
  total_wall=$(echo "$total_wall + $wall" | bc)
  total_cpu=$(echo "$total_cpu + $cpu" | bc)
  report "$label" "$wall" "$cpu"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "lines of C++ (src, tests, bench): $lines; cores: $cores; load before: $load_before"
cd "$copy"
bash scripts/install-deps.sh
# The build folder .ci/run uses, so that the run goes on from the clean build.
cmake -S . -B build -G Ninja -DVELMORA_BUILD_TESTS=ON >/dev/null
timed clean-build cmake --build build
if [ "${1:-}" != "--build-only" ]; then
  timed rest-of-ci bash .ci/run
  report whole-ci "$total_wall" "$total_cpu"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
