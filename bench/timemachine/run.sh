#!/usr/bin/env bash
# Snapshot and compare-last-two against Git on the same tree (see README.md here).
set -euo pipefail
cd "$(dirname "$0")"
node bench.mjs
