#!/usr/bin/env bash
# Runs the unit and integration tests of a build made with -DORVEX_SANITIZE=ON. Every
# process, the servers the integration tests start included, writes its sanitizer reports
# into <build dir>/sanitizer-logs; a server's own output is thrown away with its temporary
# home, so the run fails when any report was written, even if every test passed.
# Usage: scripts/test-sanitize.sh <build dir> <parallel jobs> [more ctest arguments, e.g. -R Snapshot]
set -uo pipefail
cd "$(dirname "$0")/.."

build_dir=$(cd "${1:?build dir}" && pwd)
jobs=${2:-2}
shift 2 || true
logs="$build_dir/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"

export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/lsan.supp:print_suppressions=0"

(cd "$build_dir" && ctest --output-on-failure -j "$jobs" "$@")
status=$?

reports=$(find "$logs" -type f | sort)
if [ -n "$reports" ]; then
  echo "Sanitizer reports:"
  for report in $reports; do
    echo "== $report"
    cat "$report"
  done
  status=1
fi
exit $status
