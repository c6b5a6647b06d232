#!/usr/bin/env bash
# The publish benchmark against lftp over FTP and SFTP (see README.md beside this file).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec /usr/bin/python3 bench/publish/bench_publish.py --binary "${ORVEX_BINARY:-build/orvex}" "$@"
