#!/bin/sh
# Generates a large random set of text pairs with Python's difflib outputs and
# checks the engine against all of them through the diff test binary.
#   bench/diff/compare_random.sh [count] [seed] [max-lines]
# DIFF_TESTS names the test binary (default: build/diff_tests).
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
COUNT=${1:-1000}
SEED=${2:-7}
MAX_LINES=${3:-60}
DIFF_TESTS=${DIFF_TESTS:-$ROOT/build/diff_tests}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
python3 "$ROOT/src/core/diff/testdata/generate.py" --out "$OUT" --count "$COUNT" --seed "$SEED" \
  --max-lines "$MAX_LINES"
ORVEX_DIFF_EXTRA_FIXTURES="$OUT" "$DIFF_TESTS" \
  --gtest_filter='ReferenceFixtures.ExtraGeneratedSetMatchesWhenGiven'
