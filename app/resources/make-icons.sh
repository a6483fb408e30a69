#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the program's icons from harmodex.svg: icons/<size>.png for the desktop's icon theme and
# the window, and harmodex.ico, the Windows icon with one 32 x 32 image of 16 colours. The results
# are kept in the repository so that building needs no image tools; run this again after changing
# the SVG. Needs rsvg-convert (Debian librsvg2-bin), ImageMagick's convert and python3.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for size in 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" harmodex.svg -o "icons/$size.png"
done

# A 16-colour image has no in-between shades, so it is drawn without antialiasing; every pixel
# must then be one of the standard palette's colours.
echo '* { shape-rendering: crispEdges; }' >"$tmp/crisp.css"
rsvg-convert -w 32 -h 32 -s "$tmp/crisp.css" harmodex.svg -o "$tmp/crisp.png"
convert "$tmp/crisp.png" -depth 8 rgba:"$tmp/crisp.rgba"

python3 - "$tmp/crisp.rgba" harmodex.ico <<'EOF'
import struct
import sys

SIZE = 32
# The standard 16-colour Windows palette, in its usual order.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

rgba = open(sys.argv[1], "rb").read()
if len(rgba) != SIZE * SIZE * 4:
    sys.exit(f"make-icons: expected a {SIZE} x {SIZE} RGBA image")

indices, transparent = [], []
for i in range(SIZE * SIZE):
    r, g, b, a = rgba[4 * i : 4 * i + 4]
    if a < 128:
        indices.append(0)
        transparent.append(1)
        continue
    if (r, g, b) not in PALETTE:
        sys.exit(f"make-icons: #{r:02X}{g:02X}{b:02X} at {i % SIZE},{i // SIZE} is not a palette colour")
    indices.append(PALETTE.index((r, g, b)))
    transparent.append(0)

# Bitmap rows run bottom-up; each row of both planes is padded to 4 bytes.
colour_plane, mask_plane = b"", b""
for y in reversed(range(SIZE)):
    row = indices[y * SIZE : (y + 1) * SIZE]
    colour_plane += bytes(row[x] << 4 | row[x + 1] for x in range(0, SIZE, 2))
    bits = transparent[y * SIZE : (y + 1) * SIZE]
    mask_plane += bytes(
        sum(bits[x + k] << (7 - k) for k in range(8)) for x in range(0, SIZE, 8)
    )

# BITMAPINFOHEADER: the height counts the colour and the mask plane together.
header = struct.pack(
    "<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(colour_plane) + len(mask_plane), 0, 0, 16, 0
)
palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
image = header + palette + colour_plane + mask_plane

icon_dir = struct.pack("<HHH", 0, 1, 1)
entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
open(sys.argv[2], "wb").write(icon_dir + entry + image)
EOF
echo "make-icons: wrote icons/*.png and harmodex.ico"
