#!/bin/sh
# Builds the engine with optimisation, runs both sides of the benchmark on the
# same inputs and prints a Markdown table (see README.md).
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=${WORK:-$(mktemp -d)}
mkdir -p "$WORK"
SOURCES=$(ls "$ROOT"/src/core/diff/*.cc | grep -v '_test\.cc$')
g++ -std=c++20 -O2 -DNDEBUG -I"$ROOT/src" "$ROOT/bench/diff/bench.cc" $SOURCES -o "$WORK/diff_bench"
python3 "$ROOT/bench/diff/bench.py" inputs "$WORK"
python3 "$ROOT/bench/diff/bench.py" run "$WORK" > "$WORK/python.txt"
"$WORK/diff_bench" "$WORK" > "$WORK/cpp.txt"
python3 "$ROOT/bench/diff/bench.py" compare "$WORK/python.txt" "$WORK/cpp.txt"
echo "(raw figures in $WORK)"
