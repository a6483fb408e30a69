#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, the Japanese locale
# the tests run Qt in, and the npm packages of package-lock.json the web tests use. Safe to run
# again.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/packages.txt")
top=$(cd "$here/.." && pwd)
missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$pkg")
done
# Debian's node comes without npm, others' with it.
command -v npm >/dev/null || missing+=(npm)
locale -a 2>/dev/null | grep -qix 'ja_JP.utf8' && japanese=yes || japanese=

# The npm packages as package-lock.json pins them, again whenever it changed since. No browser
# is downloaded: the tests drive Debian's Chromium, Firefox and WebKit.
npm_packages() {
    local stamp="$top/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$top/package-lock.json" -nt "$stamp" ]; then
        echo "deps: installing the npm packages of package-lock.json"
        (cd "$top" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
    fi
}

if [ ${#missing[@]} -eq 0 ] && [ -n "$japanese" ]; then
    npm_packages
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "deps: need root or sudo to install: ${missing[*]} ${japanese:-ja_JP.UTF-8}" >&2; exit 1; }
    sudo=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "deps: installing ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
if [ -z "$japanese" ]; then
    echo "deps: making the ja_JP.UTF-8 locale"
    "${sudo[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
npm_packages
