#!/usr/bin/env bash
# Installs the Debian packages ORVEX needs, and the npm packages of the browser tests.
#   install-deps.sh run    what building and running the workbench need (`make run`)
#   install-deps.sh        everything, the tests' servers, browser and libraries included
# Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
MODE="${1:-test}"

# Building the workbench, and the programs it runs (git, ssh-keygen, ps, node and npm).
APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libboost1.81-dev libsimdjson-dev nlohmann-json3-dev libkainjow-mustache-dev
  libcurl4-openssl-dev libssh-dev libssl-dev libzip-dev libpcre2-dev zlib1g-dev libgumbo-dev
  git openssh-client procps ca-certificates
)
# The tests: their libraries, the real FTP, SFTP and web servers they start, the outside
# readers that check archives, the browser of the browser tests and the benchmarks' peers.
if [ "$MODE" != "run" ]; then
  APT_PACKAGES+=(
    libcpp-httplib-dev libgtest-dev libgmock-dev googletest
    openssh-server python3-pyftpdlib lftp zip unzip curl python3 chromium
    wrk nginx-light time
  )
fi
# `make fuzz` builds its targets with clang and links libFuzzer from clang's runtime.
if [ "${ORVEX_FUZZ_DEPS:-0}" = "1" ]; then
  APT_PACKAGES+=(clang libclang-rt-14-dev)
fi
# Node.js is often installed from elsewhere; take Debian's only when no node is present.
command -v node >/dev/null 2>&1 || APT_PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || APT_PACKAGES+=(npm)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Browser tests drive Debian's chromium through playwright-core and check pages with axe-core.
if [ "$MODE" != "run" ] && [ "${ORVEX_SKIP_NPM:-0}" != "1" ] && [ -f tests/e2e/package.json ]; then
  if [ ! -d tests/e2e/node_modules/playwright-core ] || [ ! -d tests/e2e/node_modules/axe-core ]; then
    (cd tests/e2e && npm install --no-audit --no-fund --silent)
  fi
fi
