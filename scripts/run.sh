#!/usr/bin/env bash
# Builds Harmodex and starts it. Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/deps.sh"
cd "$top"
cmake --preset release >/dev/null
cmake --build --preset release
exec "$top/build/release/app/harmodex"
