#!/usr/bin/env bash
# Measures what CI pays for its whole run (.ci/run: install, one sanitizer
# build of the suite, every test), as CI sees it: a fresh copy of the working
# tree on two cores (taskset -c 0,1), first with an empty compiler cache (every
# compile misses: the cost of a clone without the cache), then in a second
# fresh copy with the cache that the first run left (the cost with a warm
# cache). Prints wall-clock and CPU (user+sys) seconds, the cost per thousand
# lines of C++, and the line count.
# Usage: scripts/build-time.sh [--cold-only]; BUILD_TIME_CORES=2,3 picks
# other cores.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores="${BUILD_TIME_CORES:-0,1}"

work="$(mktemp -d /tmp/quorin-build-time.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# A cache of the measurement's own, empty at the start.
export CCACHE_DIR="$work/ccache"
unset CCACHE_DISABLE

# fresh_copy DIR: the files git knows about, as they are in the working tree.
fresh_copy() {
  mkdir -p "$1"
  git -C "$root" ls-files -z --cached --others --exclude-standard --deduplicate |
    (cd "$root" && xargs -0 cp --parents -t "$1")
}

lines=$(cd "$root" && git ls-files -z --cached --others --exclude-standard --deduplicate -- src tests bench |
  grep -zE '\.(cpp|h)$' | xargs -0 cat | wc -l)

# report LABEL WALL CPU: one line of figures, with the cost per thousand lines.
report() {
  awk -v label="$1" -v wall="$2" -v cpu="$3" -v lines="$lines" 'BEGIN {
    printf "%-12s wall %6.0f s (%5.1f min)  cpu %6.0f s  per 1000 lines: wall %5.1f s, cpu %5.1f s\n",
           label, wall, wall / 60, cpu, wall * 1000 / lines, cpu * 1000 / lines }'
}

# timed LABEL DIR: runs .ci/run in DIR on the chosen cores and reports its
# wall-clock and CPU (user+sys) seconds.
timed() {
  local label="$1" dir="$2"
  local times="$work/$label.times"
  (cd "$dir" && /usr/bin/time -f '%e %U %S' -o "$times" taskset -c "$cores" bash .ci/run >"$work/$label.log" 2>&1) ||
    { tail -n 40 "$work/$label.log"; echo "$label failed" >&2; exit 1; }
  local wall user sys
  read -r wall user sys <"$times"
  report "$label" "$wall" "$(echo "$user + $sys" | bc)"
}

echo "lines of C++ (src, tests, bench): $lines; cores: $cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
bash "$root/scripts/install-deps.sh"
fresh_copy "$work/cold"
timed cold-cache "$work/cold"
# A sanitizer build of the suite takes about 15 GB: one copy at a time.
rm -rf "$work/cold"
if [ "${1:-}" != "--cold-only" ]; then
  fresh_copy "$work/warm"
  timed warm-cache "$work/warm"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
