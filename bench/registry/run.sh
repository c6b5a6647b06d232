#!/usr/bin/env bash
# Registry load (what every dashboard request does) against `du -sb` over the same DATA
# folder, warm cache, in one run. Usage: bench/registry/run.sh [projects] [files] [rounds]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
projects="${1:-500}"
files="${2:-200}"
rounds="${3:-7}"
build="${BENCH_BUILD_DIR:-$repo/build-bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" orvex_core orvex_context orvex_projects >/dev/null
g++ -std=c++20 -O2 -I"$repo/src" "$here/bench_registry.cc" -o "$work/bench_registry" \
  "$build/liborvex_projects.a" "$build/liborvex_context.a" "$build/liborvex_core.a" \
  $(pkg-config --libs libpcre2-8) -lcrypto -pthread

echo "generating $projects projects x $files files under $work/root ..."
"$work/bench_registry" generate "$work/root" "$projects" "$files" >/dev/null
data="$work/root/data"
echo "files: $(find "$data" -type f | wc -l), du -sb: $(du -sb "$data" | cut -f1) bytes"

# Milliseconds of one run of the given command, output discarded.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# Warm the cache for both, then alternate so that neither gets a better cache.
du -sb "$data" >/dev/null
"$work/bench_registry" load "$work/root" >/dev/null 2>&1
load_times=() du_times=()
for _ in $(seq "$rounds"); do
  du_times+=("$(time_ms du -sb "$data")")
  load_times+=("$(time_ms "$work/bench_registry" load "$work/root")")
done
load_median=$(printf '%s\n' "${load_times[@]}" | median)
du_median=$(printf '%s\n' "${du_times[@]}" | median)
echo "registry load ms: ${load_times[*]} (median $load_median)"
echo "du -sb ms:        ${du_times[*]} (median $du_median)"
awk -v l="$load_median" -v d="$du_median" 'BEGIN {printf "ratio load/du: %.2f (target <= 1.50)\n", (d > 0 ? l / d : 0)}'
