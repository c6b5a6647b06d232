#!/usr/bin/env bash
# Runs every libFuzzer target of <build dir>/fuzz for a bounded time on a copy of its seed
# corpus (fuzz/corpus/<name>), so what the run finds never grows the checked-in corpus.
# Crashing inputs are kept in <build dir>/fuzz-artifacts. Exit status 1 when a target failed.
# Usage: scripts/run-fuzz.sh <build dir> <seconds per target> [target names...]
set -uo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:?build dir}
seconds=${2:-30}
shift 2 || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for name in "${targets[@]}"; do
  binary="$build_dir/fuzz/${name}_fuzz"
  if [ ! -x "$binary" ]; then
    echo "$name: $binary is missing (build the orvex_fuzz_targets target first)"
    failed+=("$name")
    continue
  fi
  mkdir -p "$work/$name"
  cp -r "fuzz/corpus/$name/." "$work/$name/"
  log="$build_dir/fuzz-$name.log"
  "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" "$work/$name" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $status -eq 0 ]; then
    echo "$name: ${runs:-?} runs, no crash"
  else
    echo "$name: FAILED after ${runs:-?} runs (exit $status), see $log and $artifacts/$name-*"
    grep -m1 -E "ERROR: (AddressSanitizer|libFuzzer|UndefinedBehaviorSanitizer|LeakSanitizer)|runtime error" "$log"
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]}"
  exit 1
fi
