#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the web preset and serves the site on
# http://localhost:8000/ (or the next free port), until Ctrl+C. Only this machine can reach it:
# the page's sound and offline use need a secure context, which plain http is only on
# localhost. Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/deps.sh"
cd "$top"
cmake --preset web
cmake --build --preset web
exec python3 - "$top/build/web/site" "${PORT:-8000}" <<'EOF_PY'
import functools
import http.server
import sys

site, port = sys.argv[1], int(sys.argv[2])


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".webmanifest": "application/manifest+json",
        ".sf2": "application/octet-stream",
    }

    def log_message(self, format, *args):
        pass


for candidate in range(port, port + 100):
    try:
        server = http.server.ThreadingHTTPServer(
            ("localhost", candidate), functools.partial(Handler, directory=site))
        break
    except OSError:
        continue
else:
    sys.exit(f"web: no free port from {port} to {port + 99}")
print(f"web: Harmodex is at http://localhost:{candidate}/ (Ctrl+C stops it)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
EOF_PY
