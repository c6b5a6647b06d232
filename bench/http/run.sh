#!/usr/bin/env bash
# The HTTP engine under load, in one run (see bench/README.md for recorded figures):
#  (a) a 10 KB static file and a preview page over keep-alive at 8 and 32 connections,
#      against nginx (one worker) serving the same files;
#  (b) the 99th percentile of GET /api/projects while 64 and 256 keep-alive connections
#      load /static;
#  (c) GET /api/projects with 1,000 idle connections open;
#  (d) idle resident memory and the time from exec to "Server is ready!".
# Every answer's status and size are checked on both sides (check.lua); a run with a
# wrong answer is reported as failed, not counted.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
binary="${ORVEX_BINARY:-$repo/build-rel/orvex}"
seconds="${SECONDS_EACH:-8}"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; rm -rf "$work"' EXIT
ulimit -n 8192 2>/dev/null || true

command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }
command -v nginx >/dev/null || { echo "nginx is missing (apt-get install nginx-light)"; exit 1; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# nginx's worker runs as nobody: the folders it serves must be readable by all (mktemp
# makes 0700 folders, which gave every nginx answer 403 as root).
chmod 755 "$work"
mkdir -p "$work/code/templates" "$work/code/static" "$work/home/.orvex/data/site/source"
cp -r "$repo/resources/templates/." "$work/code/templates/"
head -c 10240 /dev/urandom | base64 -w 0 | head -c 10240 > "$work/code/static/bench.txt"
page="$work/home/.orvex/data/site/source/index.html"
{ echo "<!doctype html><html><head><title>Site</title></head><body>"
  for i in $(seq 1 60); do echo "<p>Paragraph $i of the preview page, with some words to make it a page.</p>"; done
  echo "</body></html>"; } > "$page"
chmod -R a+rX "$work"
static_size=$(stat -c %s "$work/code/static/bench.txt")
page_size=$(stat -c %s "$page")

port=$(free_port)
start_ns=$(date +%s%N)
HOME="$work/home" PORT=$port BROWSER=true ORVEX_CODE_ROOT="$work/code" "$binary" > "$work/orvex.log" 2>&1 &
orvex_pid=$!
until grep -q "Server is ready!" "$work/orvex.log"; do sleep 0.002; done
ready_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
sleep 4   # the start-up validation runs 3 s after start; measure the idle process after it
idle_kb=$(awk '/VmRSS/ {print $2}' "/proc/$orvex_pid/status")

nginx_port=$(free_port)
cat > "$work/nginx.conf" <<CONF
worker_processes 1;
daemon on;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 2048; }
http {
  access_log off;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    location /static/ { alias $work/code/static/; }
    location / { root $work/home/.orvex/data/site/source; }
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"

# wrk_checked <connections> <url> <host header> <expected size> -> "rps p99 bad"
wrk_checked() {
  local line
  local threads=$(( $1 < 2 ? 1 : 2 ))
  line=$(HOST="$3" EXPECT_SIZE="$4" wrk -t"$threads" -c"$1" -d"${seconds}s" -s "$here/check.lua" "$2" | grep CHECKED)
  local bad; bad=$(sed -E 's/.*bad=([0-9]+).*/\1/' <<<"$line")
  if [ "$bad" != "0" ]; then echo "FAILED: $bad wrong answers from $2 ($line)" >&2; exit 1; fi
  sed -E 's/.*rps=([0-9]+) p99_ms=([0-9.]+).*/\1 \2/' <<<"$line"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(d) time to ready: ${ready_ms} ms (target < 300 ms); idle RSS: $((idle_kb / 1024)) MB (${idle_kb} kB; target < 20 MB)"

for c in 8 32; do
  read -r o_static _ < <(wrk_checked "$c" "http://127.0.0.1:$port/static/bench.txt" "localhost:$port" "$static_size")
  read -r n_static _ < <(wrk_checked "$c" "http://127.0.0.1:$nginx_port/static/bench.txt" "localhost" "$static_size")
  read -r o_page _ < <(wrk_checked "$c" "http://127.0.0.1:$port/" "site.localhost:$port" "$page_size")
  read -r n_page _ < <(wrk_checked "$c" "http://127.0.0.1:$nginx_port/" "localhost" "$page_size")
  echo "(a) $c connections: static 10 KB orvex $o_static req/s, nginx $n_static req/s, ratio $(python3 -c "print(f'{$o_static/$n_static:.2f}')");" \
       "preview page (${page_size} B) orvex $o_page req/s, nginx $n_page req/s, ratio $(python3 -c "print(f'{$o_page/$n_page:.2f}')")"
done

for c in 64 256; do
  HOST="localhost:$port" EXPECT_SIZE="$static_size" wrk -t1 -c"$c" -d"$((seconds + 2))s" -s "$here/check.lua" \
    "http://127.0.0.1:$port/static/bench.txt" > "$work/load.txt" &
  load_pid=$!
  sleep 1
  read -r api_rps api_p99 < <(wrk_checked 1 "http://127.0.0.1:$port/api/projects" "localhost:$port" -1)
  wait "$load_pid"
  grep -q "bad=0 " "$work/load.txt" || { echo "FAILED: wrong answers under load: $(cat "$work/load.txt")"; exit 1; }
  echo "(b) $c connections loading /static ($(sed -E 's/.*rps=([0-9]+).*/\1/' <<<"$(grep CHECKED "$work/load.txt")") req/s):" \
       "GET /api/projects p99 ${api_p99} ms over ${api_rps} req/s (target < 50 ms)"
done

echo "(c) $(python3 "$here/idle_connections.py" "$port" 1000)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
