#!/usr/bin/env bash
# Builds Harmodex with warnings as errors and runs every test. Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/deps.sh"
cd "$top"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
