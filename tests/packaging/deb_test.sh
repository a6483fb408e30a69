#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with CPack and checks its contents and control fields.
# Usage: deb_test.sh <build dir> <work dir> <project version>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
work=$2
version=$3
rm -rf "$work" && mkdir -p "$work"
cd "$work"

failed=0
fail() {
    echo "deb: $*" >&2
    failed=1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >cpack.log 2>&1 ||
    { cat cpack.log >&2; echo "deb: cpack failed" >&2; exit 1; }
arch=$(dpkg --print-architecture)
deb=$work/harmodex_${version}_$arch.deb
[ -f "$deb" ] || { ls -l >&2; echo "deb: no $(basename "$deb")" >&2; exit 1; }

# Each line: mode, owner/group, size, date, time, path.
dpkg-deb -c "$deb" >contents.txt
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' contents.txt | LC_ALL=C sort >packaged.txt
diff -u "$here/expected-files.txt" packaged.txt >&2 || fail "the packaged files differ from expected-files.txt"
awk '$2 != "root/root" { print "deb: owned by " $2 ": " $6 }' contents.txt | grep . >&2 &&
    fail "files not owned by root"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print "deb: directory " $1 ": " $6 }
     $6 == "./usr/bin/harmodex" && $1 != "-rwxr-xr-x" { print "deb: program " $1 }
     $1 ~ /^-/ && $6 != "./usr/bin/harmodex" && $1 != "-rw-r--r--" { print "deb: file " $1 ": " $6 }' \
    contents.txt | grep . >&2 && fail "wrong permissions"

# The licence in Debian's machine-readable form, with the holder and text of the LICENSE file.
license=$here/../../LICENSE
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/harmodex/copyright >copyright.txt
head -n 1 copyright.txt | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in Debian's machine-readable format"
holder=$(sed -n 's/^Copyright (c) //p' "$license")
awk -v holder="$holder" '/^Files: \*$/ { f = 1 } f && $0 == "Copyright: " holder { c = 1 }
     f && c && $0 == "License: MIT" { ok = 1 } /^$/ { f = 0 } END { exit !ok }' copyright.txt ||
    fail "the copyright file does not give every file to '$holder' under MIT"
awk '/^License: MIT$/ { on = 1; next } on && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
     { on = 0 }' copyright.txt >license-in-package.txt
sed -n '/^Copyright (c)/,$p' "$license" | tail -n +3 >license-in-source.txt
diff -u license-in-source.txt license-in-package.txt >&2 || fail "the copyright file's MIT text is not the LICENSE's"

# The piano is the build's copy, and the copyright file says what it is taken from and under
# what licence.
piano=usr/share/harmodex/FluidR3_GM-piano.sf2
dpkg-deb --fsys-tarfile "$deb" | tar -xO "./$piano" | cmp -s - "$build/share/harmodex/FluidR3_GM-piano.sf2" ||
    fail "the packaged piano is not the build's"
awk -v file="$piano" '$0 == "Files: " file { f = 1 } f && /^Copyright: .*Frank Wen/ { c = 1 }
     f && /FluidR3_GM.sf2 as Debian.s fluid-soundfont-gm/ { s = 1 }
     f && c && s && $0 == "License: MIT" { ok = 1 } /^$/ { f = 0 } END { exit !ok }' copyright.txt ||
    fail "the copyright file does not give $piano to Frank Wen under MIT, taken from fluid-soundfont-gm"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = harmodex ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"

# Depends, one group of alternatives a line, without version constraints.
depends=$(field Depends)
echo "deb: Depends: $depends"
tr ',' '\n' <<<"$depends" | sed -e 's/([^)]*)//g' -e 's/  */ /g' -e 's/^ //' -e 's/ $//' >depends.txt
while read -r group; do
    grep -qxF "$group" depends.txt || fail "Depends lacks '$group'"
done <<'EOF'
libc6
libstdc++6
libqt6core6
libqt6gui6
libqt6widgets6
libfluidsynth3
qt6-qpa-plugins
fonts-ipafont-gothic | fonts-noto-cjk
EOF
# The package carries its piano: no General MIDI set is needed, nor brought along by default.
grep -E 'soundfont|sf2' <<<"$depends, $(field Recommends)" && fail "the package still asks for a sound set"
# The library entries come from dpkg-shlibdeps, so they carry the versions the build needs.
grep -qE '(^|, )libqt6core6 \(>= [^)]+\)' <<<"$depends" || fail "libqt6core6 has no version from shlibdeps"

# Recommends: what apt brings along by default; the web button needs an opener of web addresses.
recommends=$(field Recommends)
echo "deb: Recommends: $recommends"
tr ',' '\n' <<<"$recommends" | sed -e 's/([^)]*)//g' -e 's/^ *//' -e 's/ *$//' >recommends.txt
for package in qt6-translations-l10n xdg-utils; do
    grep -qxF "$package" recommends.txt || fail "Recommends lacks '$package'"
done

[ "$failed" -eq 0 ] || exit 1
echo "deb: passed: $(basename "$deb")"
