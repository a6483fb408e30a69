// SPDX-License-Identifier: MIT
// The lists' keystroke and open-list tables played key by key on the page's real lists: typed
// keys, ♯ and な as phone keyboards and input methods send them (text with no key press),
// input-method compositions, paste, the wheel and the mouse. A row whose steps the engine's
// driver cannot send skips.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { complaints, Engine, lacks, launchBrowser, openPage, startServer } from './browser.mjs';
import { cannotPlay, field, listState, playStep, startState } from './lists.mjs';

const tables = JSON.parse(readFileSync(join(process.env.HARMODEX_TEST_HELPERS, 'cases.json'), 'utf8'));
let server;
let browser;
let page;
let client;

before(async () => {
    server = await startServer({ '/': process.env.HARMODEX_SITE });
    browser = await launchBrowser();
    if (Engine === 'chromium')
        await browser.defaultBrowserContext().overridePermissions(new URL(server.url).origin,
            ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    page = await openPage(browser);
    if (!lacks('devtools'))
        client = await page.createCDPSession();
});

after(async () => {
    await browser?.close();
    await server?.close();
});

// A freshly loaded page. The last one is left once its sound set has arrived: Firefox reports
// a load cut short by leaving as the page's error.
async function reload() {
    if ((await page.url()).startsWith(server.url))
        await page.evaluate(() => HarmodexSound.SoundSetSettled());
    await page.goto(server.url);
    await page.waitForSelector('.form:not([hidden]) .combo-field');
}

async function play(row) {
    await reload();
    await startState(page, row.list);
    for (const step of row.steps)
        await playStep(page, client, row.list, step);
    return listState(page, row.list);
}

describe('keystroke table', () => {
    for (const row of tables.keystrokes) {
        test(row.name, async (t) => {
            if (cannotPlay(row.steps))
                return t.skip(cannotPlay(row.steps));
            const shown = await play(row);
            assert.deepEqual(
                { text: shown.text, highlighted: shown.highlighted, itemIndex: shown.itemIndex, changes: shown.changes },
                { text: row.text, highlighted: row.highlighted, itemIndex: row.itemIndex, changes: row.changes });
            assert.equal(shown.listVisible, false, 'the drop-down list is closed');
            assert.deepEqual(await complaints(page), []);
        });
    }
});

describe('open-list table', () => {
    for (const row of tables.openList) {
        test(row.name, async (t) => {
            if (cannotPlay(row.steps))
                return t.skip(cannotPlay(row.steps));
            const shown = await play(row);
            assert.deepEqual(shown, {
                text: row.text, highlighted: row.highlighted, itemIndex: row.itemIndex,
                listHighlight: row.listHighlight, open: row.open, listVisible: row.open,
                changes: row.changes,
            });
            assert.deepEqual(await complaints(page), []);
        });
    }
});

// A mouse's notch is one step whatever its size in pixels; a touchpad's small moves add up.
describe('wheel', () => {
    const rows = [
        { name: 'NotchOfAHundredPixels', deltas: [100], itemIndex: 0, changes: 1 },
        { name: 'NotchOfFiftyThreePixels', deltas: [53], itemIndex: 0, changes: 1 },
        { name: 'TwoNotches', deltas: [120, 120], itemIndex: 1, changes: 2 },
        { name: 'TouchpadShortOfAStep', deltas: [10, 10, 10, 10], itemIndex: -1, changes: 0 },
        { name: 'TouchpadStep', deltas: [10, 10, 10, 10, 10], itemIndex: 0, changes: 1 },
    ];
    for (const row of rows) {
        test(row.name, async () => {
            await reload();
            await startState(page, 'chord');
            const box = await (await page.$(field('chord'))).boundingBox();
            await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
            for (const deltaY of row.deltas)
                await page.mouse.wheel({ deltaY });
            const shown = await listState(page, 'chord');
            assert.deepEqual([shown.itemIndex, shown.changes], [row.itemIndex, row.changes]);
        });
    }
});

// The mouse outside the open list closes it unchanged, as on the desktop.
describe('mouse', () => {
    const rows = [
        { name: 'ArrowOpens', clicks: ['.combo-arrow'], open: true },
        { name: 'ArrowAgainCloses', clicks: ['.combo-arrow', '.combo-arrow'], open: false },
        { name: 'FieldCloses', clicks: ['.combo-arrow', '.combo-field'], open: false },
    ];
    for (const row of rows) {
        test(row.name, async () => {
            await reload();
            await startState(page, 'root');
            for (const click of row.clicks)
                await page.click(`.combo:nth-of-type(1) ${click}`);
            const shown = await listState(page, 'root');
            assert.deepEqual([shown.open, shown.listVisible, shown.text, shown.itemIndex, shown.changes],
                [row.open, row.open, 'C', 0, 0]);
            assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), '根音');
        });
    }
});

// A pick is no edit of the user's: undo never steps back through the items picked before, nor
// to what was pasted before them (more presses than there were picks); a paste alone it takes
// back. The page takes typing itself, which the browser's undo does not see.
describe('undo', () => {
    const rows = [
        { name: 'AfterPicks', steps: ['<Down>', '<Down>', '<Down>', '<Down>', '<Down>', 'g'],
          text: 'g', itemIndex: 7, changes: 6 },
        { name: 'AfterPasteAndPicks', steps: ['<Paste:D>', '<Down>', '<Down>', 'g'],
          text: 'g', itemIndex: 7, changes: 4 },
        { name: 'PasteAlone', steps: ['<Paste:D>'], text: 'C', itemIndex: -1, changes: 2 },
    ];
    for (const row of rows) {
        test(row.name, async (t) => {
            if (cannotPlay(row.steps))
                return t.skip(cannotPlay(row.steps));
            await page.goto(server.url);
            await page.waitForSelector('.form:not([hidden]) .combo-field');
            await startState(page, 'root');
            for (const step of [...row.steps, ...Array(20).fill('<Ctrl+Z>')])
                await playStep(page, client, 'root', step);
            const shown = await listState(page, 'root');
            assert.deepEqual([shown.text, shown.itemIndex, shown.changes],
                [row.text, row.itemIndex, row.changes]);
        });
    }
});
