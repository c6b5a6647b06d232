#!/usr/bin/env bash
# Waypoint universe through the server: POST /api/waypoint-universe/import of a new
# 100-waypoint gallery into a universe of N waypoints, timed from the client, with the
# server's processor time and peak resident memory; then the universe file's load
# in-process against Python's json.load of the same file, alternating which goes first.
# Usage: bench/galleries/run.sh [waypoints=5000] [rounds=5] [imports_per_server=3]
# ORVEX_BINARY selects the server (default build/orvex).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
waypoints="${1:-5000}"
rounds="${2:-5}"
imports="${3:-3}"
binary="${ORVEX_BINARY:-$repo/build/orvex}"
work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
[ -x "$binary" ] || { echo "no server binary at $binary (make build, or set ORVEX_BINARY)"; exit 1; }

src="$repo/src"
g++ -std=c++20 -O2 -DNDEBUG -I"$src" "$here/bench_universe.cc" \
  "$src"/galleries/{waypoint_universe,universe_store,universe_load,universe_links,universe_queries,universe_writer}.cc \
  "$src"/core/{json_io,json_large,json_string,mapped_file,times,crypto,text,fs_util,utf8}.cc "$src"/core/diff/sequence_matcher.cc \
  -o "$work/bench_universe" $(pkg-config --libs libpcre2-8 simdjson) -lcrypto -pthread

echo "generating a universe of $waypoints waypoints ..."
"$work/bench_universe" generate "$work/gen" "$waypoints" | grep -v "Universe saved"
pristine="$work/gen/waypoint-universe.json"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Processor time of every thread of the server so far, in nanoseconds.
server_cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d", sum }'; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Checks that the file holds every waypoint of the import: each one is a new waypoint or
# was merged into one, and either way a source names the gallery.
check_file() {
  python3 - "$1" "$2" "$3" <<'PY'
import json, sys
path, gallery, expected_total = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(path, encoding="ascii") as f:
    universe = json.load(f)
waypoints = universe["waypoints"]
named = sum(1 for w in waypoints for s in w.get("sources", []) if s.get("gallery_id") == gallery)
assert named == 100, f"{named} sources name {gallery}"
assert len(waypoints) == expected_total, f"{len(waypoints)} waypoints, expected {expected_total}"
assert universe["metadata"]["total_waypoints"] == expected_total
PY
}

results="$work/results.txt"
: > "$results"
seed=0
for round in $(seq "$rounds"); do
  home="$work/home-$round"
  mkdir -p "$home/.orvex/data/waypoint-universe"
  cp "$pristine" "$home/.orvex/data/waypoint-universe/waypoint-universe.json"
  port="$(free_port)"
  started=$(date +%s%N)
  HOME="$home" PORT="$port" BROWSER=true "$binary" > "$work/server-$round.log" 2>&1 &
  server_pid=$!
  until grep -q "Server is ready" "$work/server-$round.log" 2>/dev/null; do
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/server-$round.log"; exit 1; }
    sleep 0.02
  done
  ready_ms=$(( ($(date +%s%N) - started) / 1000000 ))
  base="http://127.0.0.1:$port/api/waypoint-universe"
  total=$(curl -s "$base/stats" | python3 -c 'import json,sys; print(json.load(sys.stdin)["stats"]["total_waypoints"])')
  line="round $round: ready ${ready_ms} ms, $total waypoints; imports:"
  for i in $(seq "$imports"); do
    seed=$((seed + 1))
    "$work/bench_universe" body "$seed" > "$work/body.json"
    cpu_before=$(server_cpu_ns "$server_pid")
    out=$(curl -s -o "$work/answer.json" -w '%{http_code} %{time_total}' -H 'Content-Type: application/json' \
      --data-binary @"$work/body.json" "$base/import")
    cpu_ms=$(( ($(server_cpu_ns "$server_pid") - cpu_before) / 1000000 ))
    code=${out% *}
    seconds=${out#* }
    [ "$code" = 200 ] || { echo "import answered $code: $(cat "$work/answer.json")"; exit 1; }
    created=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; assert r["waypoints_imported"]==100, r; print(r["new_waypoints"])' "$work/answer.json")
    total=$((total + created))
    check_file "$home/.orvex/data/waypoint-universe/waypoint-universe.json" "new-$seed" "$total"
    ms=$(python3 -c "print(round($seconds*1000, 1))")
    line="$line $ms ($cpu_ms cpu)"
    echo "import $i $ms $cpu_ms" >> "$results"
  done
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$server_pid/status")
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$server_pid/status")
  size=$(stat -c %s "$home/.orvex/data/waypoint-universe/waypoint-universe.json")
  echo "$line ms; peak RSS $((hwm / 1024)) MB, RSS now $((rss / 1024)) MB, file $((size / 1048576)) MB"
  echo "hwm $hwm $size" >> "$results"
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
done

python3 - "$results" <<'PY'
import statistics, sys
first, later, hwm = [], [], []
for line in open(sys.argv[1]):
    kind, *rest = line.split()
    if kind == "import":
        (first if rest[0] == "1" else later).append((float(rest[1]), float(rest[2])))
    else:
        hwm.append((int(rest[0]) / 1024, int(rest[1]) / 1048576))
def report(name, values):
    wall = statistics.median(v[0] for v in values)
    cpu = statistics.median(v[1] for v in values)
    print(f"median import, {name}: {wall:.1f} ms wall, {cpu:.0f} ms server cpu, over {len(values)} imports")
report("first after start", first)
if later:
    report("later ones       ", later)
peak = statistics.median(h for h, _ in hwm)
size = statistics.median(s for _, s in hwm)
print(f"median peak RSS {peak:.1f} MB against a file of {size:.1f} MB ({peak / size:.2f}x)")
PY

echo "--- load of the universe file in-process: orvex against python3 json.load, alternating"
for round in $(seq "$rounds"); do
  if [ $((round % 2)) = 1 ]; then order="orvex python"; else order="python orvex"; fi
  for side in $order; do
    if [ "$side" = orvex ]; then
      echo -n "orvex  " && "$work/bench_universe" load "$work/gen" 1 | grep -v "Universe saved"
    else
      python3 - "$pristine" <<'PY'
import json, resource, sys, time
start, cpu = time.perf_counter(), time.process_time()
with open(sys.argv[1], encoding="utf-8") as f:
    data = json.load(f)
load, load_cpu = (time.perf_counter() - start) * 1000, (time.process_time() - cpu) * 1000
assert len(data["waypoints"]) > 0
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(f"python load_ms {load:.1f} (cpu {load_cpu:.1f}) waypoints {len(data['waypoints'])} peak_rss_kb {peak}")
PY
    fi
  done
done
