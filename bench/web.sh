#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web build's figures in headless Chromium (see bench/web.mjs): RUNS cold loads (default
# 10), PRESSES presses for dropouts (default 30), IDLE_SECONDS per CPU measure (default 10).
# Usage: bench/web.sh [site folder, default build/web/site]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
site=$(cd "${1:-$top/build/web/site}" 2>/dev/null && pwd) ||
    { echo "web.sh: no site; build the web preset first" >&2; exit 1; }
[ -f "$site/index.html" ] || { echo "web.sh: $site has no index.html" >&2; exit 1; }
exec node "$top/bench/web.mjs" "$site"
