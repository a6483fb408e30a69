#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a staging directory, as a distribution's package build does, and checks
# what lands there: the paths, the desktop entry, the AppStream metainfo and the icons.
# Usage: install_test.sh <build dir> <work dir> <project version>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
work=$2
version=$3
app=example.harmodex.Harmodex
rm -rf "$work" && mkdir -p "$work"
cd "$work"

failed=0
fail() {
    echo "install: $*" >&2
    failed=1
}

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >install.log 2>&1 ||
    { cat install.log >&2; echo "install: cmake --install failed" >&2; exit 1; }
stage=$work/stage

(cd "$stage" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort >installed.txt
diff -u "$here/expected-files.txt" installed.txt >&2 || fail "the installed files differ from expected-files.txt"
[ -x "$stage/usr/bin/harmodex" ] || fail "usr/bin/harmodex is not executable"

# The menu categories name two main categories on purpose (a music and an education tool), which
# the validator reports as a hint; errors and warnings fail.
desktop=$stage/usr/share/applications/$app.desktop
if ! desktop-file-validate "$desktop" >desktop.log 2>&1 || grep -E ': (error|warning):' desktop.log >&2; then
    cat desktop.log >&2
    fail "desktop-file-validate rejects the desktop entry"
fi

metainfo=$stage/usr/share/metainfo/$app.metainfo.xml
appstreamcli validate --no-net "$metainfo" >metainfo.log 2>&1 ||
    { cat metainfo.log >&2; fail "appstreamcli rejects the metainfo"; }
# The tree check also ties the metainfo to its desktop entry and icon.
appstreamcli validate-tree --no-net "$stage" >tree.log 2>&1 ||
    { cat tree.log >&2; fail "appstreamcli rejects the installed tree"; }

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = harmodex ] || fail "Exec is '$(key Exec)', not the bare program name"
[ "$(key Icon)" = "$app" ] || fail "Icon is '$(key Icon)', not $app"
[ "$(key 'Comment\[ja\]')" = 音楽のコードを表示するプログラム ] || fail "the Japanese comment is '$(key 'Comment\[ja\]')'"
grep -q "<id>$app</id>" "$metainfo" || fail "the metainfo's id is not $app"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for png in "$stage"/usr/share/icons/hicolor/*x*/apps/$app.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$png")
    size=$((w3 << 24 | w2 << 16 | w1 << 8 | w0))x$((h3 << 24 | h2 << 16 | h1 << 8 | h0))
    [ "$size" = "$folder" ] || fail "the icon in $folder is $size"
done

[ "$failed" -eq 0 ] || exit 1
echo "install: passed"
