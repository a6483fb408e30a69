// SPDX-License-Identifier: MIT
// The page's own font, inside its style sheet, against what the page shows: every character of
// the form's texts, of every chord's name and notes as the picture and the live region tell
// them, and of the message box, has its glyph there, so that none is left to a local font.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { brotliDecompressSync } from 'node:zlib';
import { openPage, siteAndBrowser } from './browser.mjs';
import { loadExpected } from './pictures.mjs';

const session = siteAndBrowser({ helpers: true });

// WOFF2's variable-length numbers.
function base128(bytes, at) {
    let value = 0;
    for (;;) {
        const byte = bytes[at.offset++];
        value = value * 128 + (byte & 0x7F);
        if (!(byte & 0x80))
            return value;
    }
}

// The characters a WOFF2 font's Windows Unicode cmap (format 4) maps to a glyph.
function mappedCharacters(woff2) {
    const view = new DataView(woff2.buffer, woff2.byteOffset, woff2.byteLength);
    assert.equal(woff2.subarray(0, 4).toString('latin1'), 'wOF2');
    const tables = view.getUint16(12);
    const at = { offset: 48 };
    let cmap;
    let position = 0;
    for (let i = 0; i < tables; ++i) {
        const flags = woff2[at.offset++];
        const known = flags & 0x3F;
        if (known === 63)
            at.offset += 4;
        const version = flags >> 6;
        const length = base128(woff2, at);
        // glyf and loca (10, 11) are transformed unless version 3, the others unless version 0.
        const transformed = known === 10 || known === 11 ? version !== 3 : version !== 0;
        const stored = transformed ? base128(woff2, at) : length;
        if (known === 0)
            cmap = { position, length };
        position += stored;
    }
    assert.ok(cmap, 'the font has a cmap');
    const data = brotliDecompressSync(woff2.subarray(at.offset, at.offset + view.getUint32(20)));
    const table = new DataView(data.buffer, data.byteOffset + cmap.position, cmap.length);
    const found = new Set();
    for (let i = 0; i < table.getUint16(2); ++i) {
        const [platform, encoding, offset] = [table.getUint16(4 + 8 * i), table.getUint16(6 + 8 * i), table.getUint32(8 + 8 * i)];
        if (platform !== 3 || encoding !== 1 || table.getUint16(offset) !== 4)
            continue;
        const segments = table.getUint16(offset + 6) / 2;
        const ends = offset + 14;
        const starts = ends + 2 * segments + 2;
        const deltas = starts + 2 * segments;
        const ranges = deltas + 2 * segments;
        for (let s = 0; s < segments; ++s) {
            const [end, start] = [table.getUint16(ends + 2 * s), table.getUint16(starts + 2 * s)];
            const [delta, range] = [table.getUint16(deltas + 2 * s), table.getUint16(ranges + 2 * s)];
            for (let c = start; c <= end && c !== 0xFFFF; ++c) {
                let glyph = range ? table.getUint16(ranges + 2 * s + range + 2 * (c - start)) : c;
                if (glyph)
                    glyph = (glyph + delta) & 0xFFFF;
                if (glyph)
                    found.add(c);
            }
        }
    }
    return found;
}

test('every character the page shows is in the page\'s own font', async () => {
    const style = await readFile(join(process.env.HARMODEX_SITE, 'harmodex.css'), 'utf8');
    const data = style.match(/@font-face\s*{[^}]*url\(data:font\/woff2;base64,([A-Za-z0-9+/=]+)\)/);
    assert.ok(data, 'the style sheet carries a WOFF2 face');
    const mapped = mappedCharacters(Buffer.from(data[1], 'base64'));

    const page = await openPage(session.browser, { url: session.server.url });
    await loadExpected(page);
    const texts = await page.evaluate(() => {
        const shown = [document.querySelector('.form').textContent, document.title];
        for (const element of document.querySelectorAll('.form [aria-label], .form [placeholder]'))
            shown.push(element.getAttribute('aria-label') ?? '', element.getAttribute('placeholder') ?? '');
        for (const input of document.querySelectorAll('.form input'))
            shown.push(input.value);
        for (let root = 0; root < 12; ++root)
            for (let type = 0; type < 20; ++type)
                shown.push(expected.UTF8ToString(expected._ExpectedName(root, type)),
                           expected.UTF8ToString(expected._ExpectedDescription(root, type)));
        return shown;
    });
    await page.close();
    // The message box's title and button, the text of a failure of unknown kind and the stop
    // put after it; and what a user may type into a field.
    texts.push('Harmodex', 'OK', 'Unknown error.');
    for (let c = 0x20; c < 0x7F; ++c)
        texts.push(String.fromCharCode(c));
    const characters = new Set([...texts.join('')].filter((c) => !/\s/.test(c) || c === ' '));
    assert.ok(characters.has('聞') && characters.has('♯'), 'the page\'s texts were read');
    const missing = [...characters].filter((c) => !mapped.has(c.codePointAt(0)));
    assert.deepEqual(missing, []);
});
