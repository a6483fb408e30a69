#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a Wine prefix that stands in for a Japanese Windows: no crash dialog, Wine's own fonts
# where Wine looks for them, and the Japanese Windows font names mapped to the IPA fonts. Then
# keeps a wineserver running for it, so that the tests' programs start quickly.
#   make-prefix.sh PREFIX
set -euo pipefail
prefix=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
# Wine's background processes inherit the output: a log file, not the caller's pipe, which
# would stay open after this script ends.
mkdir -p "$(dirname "$prefix")"
log="$prefix.log"
echo "making the Wine prefix $prefix; its log: $log"
exec >"$log" 2>&1 </dev/null
# Nor any other descriptor the caller left open (CTest does).
for fd in /proc/$$/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null || true
done

wineserver -k 2>/dev/null || true
rm -rf "$prefix"
wineboot -i
wineserver -w

quiet() { "$@" >/dev/null 2>&1; }
quiet wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f

# Debian's Wine looks for its fonts in /usr/share/fonts only. Tahoma Bold has no link to a
# Japanese font, so captions would show boxes for the caption buttons' glyphs.
fonts="$prefix/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in /usr/share/wine/fonts/*; do
    [ "$(basename "$font")" = tahomabd.ttf ] || cp "$font" "$fonts/"
done

# Wine reads a .reg file as UTF-16 with a byte order mark.
reg="$prefix/japanese-fonts.reg"
iconv -f UTF-8 -t UTF-16 "$here/japanese-fonts.reg" >"$reg"
quiet wine regedit /S "Z:${reg//\//\\}"
wineserver -w

# Stays until the tests' clean-up ends it, or a while after its last program. The first program
# starts Wine's services; the tests' programs, started in parallel, then find them running.
wineserver -p600
quiet wine cmd /c exit 0
