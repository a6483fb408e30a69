#!/usr/bin/env bash
# Builds Harmodex with warnings as errors and runs every test, then runs them again in a build
# with AddressSanitizer and UndefinedBehaviorSanitizer, then cross-builds the Windows program and
# runs its tests under Wine, then builds the web site and runs its tests under node and in
# Chromium, Firefox and WebKit. The release build comes first: the end-to-end test starts the
# program the way the README's run command does, which uses it. Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/deps.sh"
cd "$top"
cmake --preset release
cmake --build --preset release
for preset in ci asan windows web; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset" -j "$(nproc)"
done
