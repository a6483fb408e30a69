# SPDX-License-Identifier: MIT
"""Writes the page's style sheet: the page's own font, then the page's rules.

The font is IPA P Gothic cut down to the characters the program's sources hold (every text the
window can show is written there) and printable ASCII, without its hinting instructions, under a
name of its own, as WOFF2 inside the style sheet: a page opened from a file can use it, and the
first paint waits for no further request. WebKitGTK on a desktop without font settings hints
fully by a font's own instructions, which at 12 pixels fill the denser kanji into blobs; an
unhinted font is drawn from its outlines alone.

Usage: page-style.py FONT FAMILY STYLE OUTPUT SOURCE...
"""
import base64
import io
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def characters(sources):
    found = set(range(0x20, 0x7F))
    for path in sources:
        with open(path, encoding="utf-8") as source:
            found.update(ord(c) for c in source.read() if ord(c) > 0x7F)
    return found


def page_font(path, family, unicodes):
    font = TTFont(path)
    options = subset.Options()
    options.hinting = False
    # The copyright, the version and the licence stay; the names go, as the licence wants a
    # derived font to carry a name of its own.
    options.name_IDs = [0, 5, 13, 14]
    options.name_languages = [0x409]
    # Only horizontal text, never vertical.
    options.drop_tables += ["vhea", "vmtx"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    names = font["name"]
    version = names.getDebugName(5) or ""
    for name_id, text in ((1, family), (2, "Regular"), (3, f"{family} {version}".strip()),
                          (4, family), (6, family.replace(" ", ""))):
        names.setName(text, name_id, 3, 1, 0x409)
    font.flavor = "woff2"
    # The original's dates, so that the same sources make the same style sheet.
    font.recalcTimestamp = False
    data = io.BytesIO()
    font.save(data)
    return data.getvalue()


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__.strip().splitlines()[-1])
    font_path, family, style_path, output, *sources = sys.argv[1:]
    woff2 = page_font(font_path, family, characters(sources))
    with open(style_path, encoding="utf-8") as style:
        rules = style.read()
    face = ("/* The page's own font, made at build time from IPA P Gothic (see licences.html). */\n"
            "@font-face {\n"
            f'    font-family: "{family}";\n'
            f'    src: url(data:font/woff2;base64,{base64.b64encode(woff2).decode("ascii")}) format("woff2");\n'
            "}\n\n")
    with open(output, "w", encoding="utf-8") as out:
        out.write(face + rules)


if __name__ == "__main__":
    main()
