#!/usr/bin/env bash
# A numbered backup and a restore of an html project through the real server, against the
# same work done by hand on a copy of the same tree:
#   backup   POST /api/project/<p>/create-backup        against  zip -q -r -6
#   restore  POST /api/project/<p>/restore/<version>    against  zip -q -r -6 of the tree as it
#            stands (the careful user's own backup first), then unzip -q -o of the backup
# Both sides run in every round, which goes first alternates, and each side's work is
# checked before its time counts: the status and record of the answer, and the entries of
# the archives (ours and the peer's list the same files; a restored tree holds every file
# of the archive restored). Medians of ROUNDS rounds (at least 3). Peak RSS: the server's
# VmHWM, reset before each request (/proc/<pid>/clear_refs), against /usr/bin/time's
# maximum RSS of zip and unzip.
#
#   FILES=8000 ROUNDS=3 ORVEX_BINARY=build/orvex bash bench/backups/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
BINARY=${ORVEX_BINARY:-$PWD/build/orvex}
FILES=${FILES:-2000}
MEGABYTES=${MEGABYTES:-$(( (FILES + 39) / 40 ))}  # 25 KB a file on average
ROUNDS=${ROUNDS:-3}
[ "$ROUNDS" -ge 3 ] || { echo "ROUNDS must be at least 3"; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

data="$work/home/.orvex/data"
project=bench-site
trip="$data/${project}_trip"
mkdir -p "$data/$project/source"
printf '{"dev_project": "%s", "project_type": "html", "blotter_version": "2.0"}' "$project" \
  > "$data/$project/orvex_blotter.json"
python3 bench/backups/make_tree.py "$trip" "$FILES" "$MEGABYTES"
# The peer works on a copy of the same tree, outside the server's data.
peer="$work/peer"
cp -a "$trip" "$peer"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
HOME="$work/home" PORT=$port BROWSER=true "$BINARY" > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/api/projects" -H "Host: localhost:$port" && break
  sleep 0.1
done

now() { date +%s.%N; }
field() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }
# File entries of an archive, sorted (zip -r also stores folders; the server does not).
entries() { unzip -Z1 "$1" | grep -v '/$' | LC_ALL=C sort; }
# Regular files and links of a tree, relative and sorted, without the server's ZIPs in the trip.
tree_files() { (cd "$1" && find . \( -type f -o -type l \) ! -name "${project}-*.zip" | sed 's|^\./||' | LC_ALL=C sort); }
same_entries() {
  if ! diff <(entries "$1") <(entries "$2") > "$work/diff" 2>&1; then
    echo "$3: the archives differ: $(head -5 "$work/diff")"; exit 1
  fi
}
reset_peak() { echo 5 > "/proc/$server_pid/clear_refs"; }
# CPU seconds (user + system) of the server so far, and of a /usr/bin/time record.
server_cpu() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' "/proc/$server_pid/stat"; }
time_cpu() { awk '{printf "%.2f", $2 + $3}' "$1"; }
server_peak_mb() { awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$server_pid/status"; }
median() { printf '%s\n' "$@" | LC_ALL=C sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

post() {  # post PATH -> status; the answer in $work/answer.json
  curl -s -o "$work/answer.json" -w '%{http_code}' -X POST "http://127.0.0.1:$port$1" -H "Host: localhost:$port"
}

peer_backup() {
  rm -f "$work/peer.zip"
  local start; start=$(now)
  (cd "$peer" && /usr/bin/time -f '%M %U %S' -o "$work/peer.rss" zip -q -r -6 "$work/peer.zip" .)
  peer_backup_time=$(echo "$(now) - $start" | bc)
  peer_backup_mb=$(awk '{printf "%.1f", $1 / 1024}' "$work/peer.rss")
  peer_backup_cpu=$(time_cpu "$work/peer.rss")
}

our_backup() {
  reset_peak
  local start status cpu; cpu=$(server_cpu); start=$(now)
  status=$(post "/api/project/$project/create-backup")
  our_backup_time=$(echo "$(now) - $start" | bc)
  our_backup_cpu=$(echo "$(server_cpu) - $cpu" | bc)
  our_backup_mb=$(server_peak_mb)
  [ "$status" = 200 ] || { echo "create-backup answered $status: $(cat "$work/answer.json")"; exit 1; }
  version=$(field "$work/answer.json" version_folder)
  our_zip="$data/$project/backup/$project-$(field "$work/answer.json" version_folder).zip"
  [ "$(field "$work/answer.json" files_included)" = "$FILES" ] || { echo "backup: $(cat "$work/answer.json")"; exit 1; }
}

# The careful user's restore: their own ZIP of the tree as it stands, then the backup unpacked over it.
peer_restore() {
  rm -f "$work/peer-before.zip"
  local start; start=$(now)
  (cd "$peer" && /usr/bin/time -f '%M %U %S' -o "$work/peer.rss" zip -q -r -6 "$work/peer-before.zip" .)
  /usr/bin/time -f '%M %U %S' -o "$work/peer-unzip.rss" unzip -q -o "$restored_zip" -d "$peer"
  peer_restore_time=$(echo "$(now) - $start" | bc)
  peer_restore_mb=$(cat "$work/peer.rss" "$work/peer-unzip.rss" | sort -n | tail -1 | awk '{printf "%.1f", $1 / 1024}')
  peer_restore_cpu=$(echo "$(time_cpu "$work/peer.rss") + $(time_cpu "$work/peer-unzip.rss")" | bc)
  comm -23 <(entries "$restored_zip") <(tree_files "$peer") > "$work/missing"
  [ ! -s "$work/missing" ] || { echo "unzip did not write: $(head -3 "$work/missing")"; exit 1; }
}

our_restore() {
  reset_peak
  local start status cpu; cpu=$(server_cpu); start=$(now)
  status=$(post "/api/project/$project/restore/$restored_version")
  our_restore_time=$(echo "$(now) - $start" | bc)
  our_restore_cpu=$(echo "$(server_cpu) - $cpu" | bc)
  our_restore_mb=$(server_peak_mb)
  [ "$status" = 200 ] && [ "$(field "$work/answer.json" success)" = True ] ||
    { echo "restore answered $status: $(cat "$work/answer.json")"; exit 1; }
  auto_zip="$data/$project/backup/$project-$(field "$work/answer.json" auto_backup_created).zip"
  # The restored trip is the archive's tree, file for file.
  diff <(entries "$restored_zip") <(tree_files "$trip") > "$work/diff" ||
    { echo "restored trip differs from the archive: $(head -5 "$work/diff")"; exit 1; }
}

backup_ours=(); backup_peer=(); backup_ours_mb=(); backup_peer_mb=()
restore_ours=(); restore_peer=(); restore_ours_mb=(); restore_peer_mb=()
backup_ours_cpu=(); backup_peer_cpu=(); restore_ours_cpu=(); restore_peer_cpu=()
for round in $(seq "$ROUNDS"); do
  # Backup.
  if [ $((round % 2)) = 1 ]; then peer_backup; our_backup; else our_backup; peer_backup; fi
  same_entries "$work/peer.zip" "$our_zip" "backup"
  unzip -tq "$our_zip" > /dev/null
  [ "$round" = 1 ] && { restored_version=$version; restored_zip=$our_zip; }
  # Restore of the first backup.
  if [ $((round % 2)) = 1 ]; then peer_restore; our_restore; else our_restore; peer_restore; fi
  same_entries "$work/peer-before.zip" "$auto_zip" "automatic backup before the restore"
  printf 'round %s: backup  zip       %6.2f s (CPU %6.2f s) %5.1f MB | server %6.2f s (CPU %6.2f s) %5.1f MB\n' "$round" \
    "$peer_backup_time" "$peer_backup_cpu" "$peer_backup_mb" "$our_backup_time" "$our_backup_cpu" "$our_backup_mb"
  printf 'round %s: restore zip+unzip %6.2f s (CPU %6.2f s) %5.1f MB | server %6.2f s (CPU %6.2f s) %5.1f MB\n' "$round" \
    "$peer_restore_time" "$peer_restore_cpu" "$peer_restore_mb" "$our_restore_time" "$our_restore_cpu" "$our_restore_mb"
  backup_ours+=("$our_backup_time"); backup_peer+=("$peer_backup_time")
  backup_ours_mb+=("$our_backup_mb"); backup_peer_mb+=("$peer_backup_mb")
  restore_ours+=("$our_restore_time"); restore_peer+=("$peer_restore_time")
  restore_ours_mb+=("$our_restore_mb"); restore_peer_mb+=("$peer_restore_mb")
  backup_ours_cpu+=("$our_backup_cpu"); backup_peer_cpu+=("$peer_backup_cpu")
  restore_ours_cpu+=("$our_restore_cpu"); restore_peer_cpu+=("$peer_restore_cpu")
done

b_ours=$(median "${backup_ours[@]}"); b_peer=$(median "${backup_peer[@]}")
r_ours=$(median "${restore_ours[@]}"); r_peer=$(median "${restore_peer[@]}")
bc_ours=$(median "${backup_ours_cpu[@]}"); bc_peer=$(median "${backup_peer_cpu[@]}")
rc_ours=$(median "${restore_ours_cpu[@]}"); rc_peer=$(median "${restore_peer_cpu[@]}")
printf 'files %s, %s MB, medians of %s rounds, load %s\n' "$FILES" "$MEGABYTES" "$ROUNDS" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'backup:  zip -r -6 %.2f s (CPU %.2f s), %s MB | server %.2f s (CPU %.2f s), %s MB peak | wall ratio %.2f, CPU ratio %.2f\n' \
  "$b_peer" "$bc_peer" "$(median "${backup_peer_mb[@]}")" "$b_ours" "$bc_ours" "$(median "${backup_ours_mb[@]}")" \
  "$(echo "$b_ours / $b_peer" | bc -l)" "$(echo "$bc_ours / $bc_peer" | bc -l)"
printf 'restore: zip -r -6 + unzip %.2f s (CPU %.2f s), %s MB | server %.2f s (CPU %.2f s), %s MB peak | wall ratio %.2f, CPU ratio %.2f\n' \
  "$r_peer" "$rc_peer" "$(median "${restore_peer_mb[@]}")" "$r_ours" "$rc_ours" "$(median "${restore_ours_mb[@]}")" \
  "$(echo "$r_ours / $r_peer" | bc -l)" "$(echo "$rc_ours / $rc_peer" | bc -l)"
