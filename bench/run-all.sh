#!/usr/bin/env bash
# Runs every benchmark folder's run.sh in turn. Figures go to stdout; bench/README.md
# keeps the ones recorded with the command that produced them.
set -euo pipefail
cd "$(dirname "$0")"
for script in */run.sh; do
  echo "== ${script%/run.sh}"
  bash "$script"
done
