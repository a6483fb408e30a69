#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine, in the prefix the tests made (WINEPREFIX), quietly.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the tests\' Wine prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
