#!/usr/bin/env bash
# A numbered backup of a 2,000-file, 50 MB html project through the real server (copy,
# admin-panel cleaning, deflate ZIP, copy into the trip) against `zip -r -6` of the same
# folder, in the same run. Target: the backup takes at most 1.2 times as long as zip.
# Each answer's status and ZIP size are checked before its time counts.
set -euo pipefail
cd "$(dirname "$0")/../.."
BINARY=${ORVEX_BINARY:-$PWD/build/orvex}
FILES=${FILES:-2000}
MEGABYTES=${MEGABYTES:-50}
ROUNDS=${ROUNDS:-3}

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

data="$work/home/.orvex/data"
project=bench-site
mkdir -p "$data/$project"
printf '{"dev_project": "%s", "project_type": "html", "blotter_version": "2.0"}' "$project" \
  > "$data/$project/orvex_blotter.json"
python3 bench/backups/make_tree.py "$data/${project}_trip" "$FILES" "$MEGABYTES"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
HOME="$work/home" PORT=$port BROWSER=true "$BINARY" > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/api/projects" -H "Host: localhost:$port" && break
  sleep 0.1
done

now() { date +%s.%N; }
# CPU seconds (user + system) of the server so far, and of the last zip run.
server_cpu() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' "/proc/$server_pid/stat"; }
best_zip=999999; best_backup=999999
for round in $(seq "$ROUNDS"); do
  rm -f "$work/plain.zip"
  start=$(now)
  (cd "$data/${project}_trip" && /usr/bin/time -f '%U %S' -o "$work/zip.cpu" zip -q -r -6 "$work/plain.zip" . -x "${project}-*.zip")
  zip_cpu=$(awk '{printf "%.2f", $1 + $2}' "$work/zip.cpu")
  zip_time=$(echo "$(now) - $start" | bc)
  [ -s "$work/plain.zip" ] || { echo "zip wrote nothing"; exit 1; }

  cpu_before=$(server_cpu)
  start=$(now)
  status=$(curl -s -o "$work/answer.json" -w '%{http_code}' -X POST \
    "http://127.0.0.1:$port/api/project/$project/create-backup" -H "Host: localhost:$port")
  backup_time=$(echo "$(now) - $start" | bc)
  backup_cpu=$(echo "$(server_cpu) - $cpu_before" | bc)
  [ "$status" = 200 ] || { echo "create-backup answered $status: $(cat "$work/answer.json")"; exit 1; }
  zip_name=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["zip_filename"])' "$work/answer.json")
  files=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["files_included"])' "$work/answer.json")
  [ "$files" = "$FILES" ] || { echo "backup holds $files files, expected $FILES"; exit 1; }
  backup_zip="$data/$project/backup/$zip_name"
  unzip -tq "$backup_zip" > /dev/null
  printf 'round %s: zip -r -6 %.2f s wall, %.2f s CPU (%s bytes); backup %.2f s wall, %.2f s CPU (%s bytes)\n' \
    "$round" "$zip_time" "$zip_cpu" "$(stat -c %s "$work/plain.zip")" "$backup_time" "$backup_cpu" "$(stat -c %s "$backup_zip")"
  best_zip=$(echo "if ($zip_time < $best_zip) $zip_time else $best_zip" | bc)
  best_backup=$(echo "if ($backup_time < $best_backup) $backup_time else $best_backup" | bc)
done
ratio=$(echo "scale=2; $best_backup / $best_zip" | bc)
printf 'best of %s: zip %.2f s, backup %.2f s, ratio %s (target <= 1.2)\n' "$ROUNDS" "$best_zip" "$best_backup" "$ratio"
