#!/usr/bin/env bash
# Application shell: static-file throughput of /static against nginx serving the same
# folder, idle resident memory after start-up, and the time from exec to "Server is ready!".
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
binary="${ORVEX_BINARY:-$repo/build/orvex}"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; rm -rf "$work"' EXIT

command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }
command -v nginx >/dev/null || { echo "nginx is missing (apt-get install nginx-light)"; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# A code root of our own with a 10 KB file in static/. nginx's worker runs as nobody, so
# everything it serves must be readable by all (mktemp's folder is 0700).
mkdir -p "$work/code/templates" "$work/code/static" "$work/home"
cp "$repo/resources/templates/dashboard.html" "$work/code/templates/"
cp -r "$repo/resources/templates/partials" "$work/code/templates/"
head -c 10240 /dev/urandom | base64 -w 0 | head -c 10240 > "$work/code/static/bench.txt"
chmod -R a+rX "$work"
size=$(stat -c %s "$work/code/static/bench.txt")

port=$(free_port)
start_ns=$(date +%s%N)
HOME="$work/home" PORT=$port BROWSER=true ORVEX_CODE_ROOT="$work/code" "$binary" > "$work/orvex.log" 2>&1 &
orvex_pid=$!
until grep -q "Server is ready!" "$work/orvex.log"; do sleep 0.005; done
ready_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
sleep 4   # let the start-up validation finish, then measure the idle process
idle_kb=$(awk '/VmRSS/ {print $2}' "/proc/$orvex_pid/status")

nginx_port=$(free_port)
cat > "$work/nginx.conf" <<CONF
worker_processes 1;
daemon on;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  server {
    listen 127.0.0.1:$nginx_port;
    location /static/ { alias $work/code/static/; }
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"

connections="${CONNECTIONS:-32}"
# Counts only answers with status 200 and the file's size; any other answer fails the run.
run_wrk() {
  local line
  line=$(HOST="localhost:$2" EXPECT_SIZE="$size" wrk -t2 -c"$connections" -d10s -s "$here/../http/check.lua" \
    "http://127.0.0.1:$2/static/bench.txt" | grep CHECKED)
  grep -q " bad=0 " <<<"$line" || { echo "FAILED: wrong answers from $1: $line" >&2; exit 1; }
  sed -E 's/.*rps=([0-9]+).*/\1/' <<<"$line"
}
orvex_rps=$(run_wrk orvex "$port")
nginx_rps=$(run_wrk nginx "$nginx_port")

echo "time to ready:      ${ready_ms} ms (target < 300 ms)"
echo "idle memory (RSS):  $((idle_kb / 1024)) MB (${idle_kb} kB; target < 20 MB)"
echo "static /static 10KB, $connections connections: orvex ${orvex_rps} req/s, nginx ${nginx_rps} req/s (target: at least 0.8 of nginx)"
