#!/usr/bin/env bash
# Waypoint universe: import of a 100-waypoint gallery into a universe of 5,000 waypoints,
# and the universe file's load and save against Python's json load and dump of the same
# file, in one run. Usage: bench/galleries/run.sh [waypoints] [rounds]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
waypoints="${1:-5000}"
rounds="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

src="$repo/src"
g++ -std=c++20 -O2 -DNDEBUG -I"$src" "$here/bench_universe.cc" \
  "$src"/galleries/{waypoint_universe,universe_store,universe_queries,universe_writer}.cc "$src"/core/json_string.cc \
  "$src"/core/{json_io,json_large,mapped_file,times,crypto,text,fs_util,utf8}.cc "$src"/core/diff/sequence_matcher.cc \
  -o "$work/bench_universe" $(pkg-config --libs libpcre2-8 simdjson) -lcrypto -pthread

dir="$work/universe"
echo "generating a universe of $waypoints waypoints ..."
"$work/bench_universe" generate "$dir" "$waypoints" | grep -v "Universe saved"
cp "$dir/waypoint-universe.json" "$work/pristine.json"

echo "--- import of 100 waypoints (each round starts from the same $waypoints-waypoint file)"
for seed in $(seq "$rounds"); do
  cp "$work/pristine.json" "$dir/waypoint-universe.json"
  "$work/bench_universe" import "$dir" "$seed" | grep -v "Universe saved"
done

cp "$work/pristine.json" "$dir/waypoint-universe.json"
echo "--- load and save of the universe file: orvex"
"$work/bench_universe" loadsave "$dir" "$rounds"
echo "--- load and save of the same file: python3 json (indent 2, ensure_ascii)"
python3 - "$dir/waypoint-universe.json" "$rounds" <<'PY'
import json, sys, time
path, rounds = sys.argv[1], int(sys.argv[2])
for _ in range(rounds):
    start, cpu = time.perf_counter(), time.process_time()
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    load, load_cpu = (time.perf_counter() - start) * 1000, (time.process_time() - cpu) * 1000
    assert len(data["waypoints"]) > 0
    start, cpu = time.perf_counter(), time.process_time()
    with open(path + ".py", "w", encoding="utf-8") as f:
        json.dump(data, f, indent=2, ensure_ascii=True)
    save, save_cpu = (time.perf_counter() - start) * 1000, (time.process_time() - cpu) * 1000
    print(f"load_ms {load:.1f} (cpu {load_cpu:.1f}) save_ms {save:.1f} (cpu {save_cpu:.1f}) waypoints {len(data['waypoints'])}")
PY
