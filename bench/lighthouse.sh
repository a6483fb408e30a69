#!/usr/bin/env bash
# Lighthouse's accessibility score of the web build, on a phone and on a desktop. Lighthouse is
# pinned in bench/lighthouse/package-lock.json and installed there on the first run; it is no
# part of the tests.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
scripts/deps.sh
cmake --preset web >/dev/null
cmake --build --preset web -j "${JOBS:-6}" >/dev/null
if [ ! -f bench/lighthouse/node_modules/.package-lock.json ] ||
   [ bench/lighthouse/package-lock.json -nt bench/lighthouse/node_modules/.package-lock.json ]; then
    (cd bench/lighthouse && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
node bench/lighthouse/run.mjs build/web/site
