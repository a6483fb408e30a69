// SPDX-License-Identifier: MIT
// Random use of the page, replayable by its seed: keys, typing, input-method compositions,
// paste, the mouse on the lists' arrows and items, and the wheel. After every event the page
// must hold together: no error or warning in the console, the drop-down lists' ARIA state as
// shown, at most one list open, and, with both closed, the picture named as the desktop names
// the chord the two lists selected. HARMODEX_RANDOM_SEED and HARMODEX_RANDOM_EVENTS change the
// run.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { complaints, launchBrowser, openPage, startServer } from './browser.mjs';
import { field, listState } from './lists.mjs';

const seed = Number(process.env.HARMODEX_RANDOM_SEED || 20240606);
const events = Number(process.env.HARMODEX_RANDOM_EVENTS || 300);
let server;
let browser;

before(async () => {
    server = await startServer({ '/': process.env.HARMODEX_SITE, '/test/': process.env.HARMODEX_TEST_HELPERS });
    browser = await launchBrowser();
    await browser.defaultBrowserContext().overridePermissions(new URL(server.url).origin,
        ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
});

after(async () => {
    await browser?.close();
    await server?.close();
});

// A small generator whose sequence depends on nothing but the seed.
function generator(state) {
    return {
        below(n) {
            state = (state + 0x6D2B79F5) | 0;
            let t = Math.imul(state ^ (state >>> 15), 1 | state);
            t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
            return (((t ^ (t >>> 14)) >>> 0) % n);
        },
        pick(items) {
            return items[this.below(items.length)];
        },
    };
}

const fieldKeys = ['Backspace', 'Delete', 'Enter', 'Escape', 'Tab', 'Shift+Tab', 'Home', 'End',
    'Shift+Home', 'Control+A', 'ArrowLeft', 'ArrowRight', 'Shift+ArrowRight', 'ArrowUp',
    'ArrowDown', 'ArrowDown', 'PageUp', 'PageDown', 'Alt+ArrowDown', 'Alt+ArrowUp', 'F4'];
const buttonKeys = ['Tab', 'Shift+Tab', 'Enter', 'Escape'];
const typed = ['a', 'b', 'C', 'd', 'e', 'm', 'M', '7', '6', '9', ' ', '-', '(', 's', 'u', '♯', '♭',
    'な', 'し', 'メ', 'ジ', 'ｍ', '（', '　'];
const commits = ['m7', 'C♯', 'D♭', 'な', 'なし', 'メジャー', 'ｍ', '7(sus4)', 'maj', 'B', 'add9'];
const compositions = ['なし', 'めじゃー', 'メジャー', 'ｍ７', '♯'];
const pasted = ['D', 'C♯(D♭)', 'm7-5', 'xyz', '', 'なし  （メジャー）'];
const wheels = [120, -120, 53, -53, 10, -10];

async function press(page, spelled) {
    const parts = spelled.split('+');
    const key = parts.pop();
    for (const modifier of parts)
        await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    for (const modifier of parts.reverse())
        await page.keyboard.up(modifier);
}

// Does one random thing; returns what it did.
async function randomEvent(page, client, random) {
    const [focus, inPage] = await page.evaluate(() => [document.activeElement.className, document.hasFocus()]);
    const list = random.pick(['root', 'chord']);
    // Tab from the last button leaves the page for the browser's own controls: the user clicks
    // back into it.
    if (!inPage) {
        await page.click(field(list));
        return `click the ${list} field`;
    }
    const part = (what) => `.combo:nth-of-type(${list === 'root' ? 1 : 2}) ${what}`;
    // The buttons take keys only: Space would press the web button, whose new tab would take
    // the page's place in front.
    const kind = random.below(10);
    switch (focus === 'button' && kind >= 3 && kind <= 6 ? 0 : kind) {
    case 0:
    case 1:
    case 2: {
        const key = random.pick(focus === 'button' ? buttonKeys : fieldKeys);
        await press(page, key);
        return `key ${key}`;
    }
    case 3:
    case 4: {
        const text = random.pick(typed);
        await page.keyboard.type(text);
        return `type ${text}`;
    }
    case 5: {
        const text = random.pick(compositions);
        await client.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
        const commit = random.below(3) === 0 ? '' : random.pick(commits);
        if (commit)
            await client.send('Input.insertText', { text: commit });
        else
            await client.send('Input.imeSetComposition', { text: '', selectionStart: 0, selectionEnd: 0 });
        return `compose ${text}, ${commit ? `commit ${commit}` : 'cancel'}`;
    }
    case 6: {
        const text = random.pick(pasted);
        await page.evaluate((t) => navigator.clipboard.writeText(t), text);
        await press(page, 'Control+V');
        return `paste ${text}`;
    }
    case 7:
        await page.click(part('.combo-arrow'));
        return `click ${list} arrow`;
    case 8: {
        const open = await page.$(part('[role=listbox]:not([hidden])'));
        const index = random.below(list === 'root' ? 12 : 20);
        if (open) {
            const item = part(`li[data-index="${index}"]`);
            if (random.below(2)) {
                await page.hover(item);
                return `hover ${list} item ${index}`;
            }
            await page.click(item);
            return `click ${list} item ${index}`;
        }
        await page.click('.form canvas');
        return 'click the picture';
    }
    default: {
        const deltaY = random.pick(wheels);
        const box = await (await page.$(field(list))).boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.wheel({ deltaY });
        return `wheel ${deltaY} over ${list}`;
    }
    }
}

// What is wrong with the page now, or null.
async function fault(page, chordChanged) {
    const problems = await complaints(page);
    if (problems.length)
        return `console: ${JSON.stringify(problems)}`;
    const root = await listState(page, 'root');
    const chord = await listState(page, 'chord');
    for (const [name, list] of [['root', root], ['chord', chord]]) {
        if (list.open !== list.listVisible)
            return `${name} list: aria-expanded ${list.open}, list shown ${list.listVisible}`;
        if (!list.open && list.listHighlight !== -1)
            return `${name} list: closed with a highlight`;
    }
    if (root.open && chord.open)
        return 'both lists open';
    if (root.open || chord.open)
        return null;
    // Before the chord list's first change the picture shows the first chord type.
    const type = chordChanged ? chord.itemIndex : 0;
    const [shown, wanted] = await page.evaluate((root, type) => [
        [document.querySelector('.form canvas').getAttribute('aria-label'),
            document.getElementById(document.querySelector('.form canvas').getAttribute('aria-describedby')).textContent],
        [expected.UTF8ToString(expected._ExpectedName(root, type)),
            expected.UTF8ToString(expected._ExpectedDescription(root, type))],
    ], root.itemIndex, type);
    if (String(shown) !== String(wanted))
        return `picture says ${JSON.stringify(shown)} for root ${root.itemIndex} and type ${type}, the desktop ${JSON.stringify(wanted)}`;
    return null;
}

test(`${events} random events from seed ${seed}`, async () => {
    const random = generator(seed);
    const page = await openPage(browser, { url: server.url });
    const client = await page.createCDPSession();
    await page.addScriptTag({ url: '/test/expected.js' });
    await page.evaluate(async () => {
        window.expected = await ExpectedModule({ locateFile: (file) => `/test/${file}` });
        window.listChanges = [0, 0];
        document.querySelectorAll('.combo-field').forEach((input, i) =>
            input.addEventListener('listchange', () => ++window.listChanges[i]));
    });
    await page.keyboard.press('Tab');
    const done = [];
    for (let i = 0; i < events; ++i) {
        done.push(await randomEvent(page, client, random));
        if (process.env.HARMODEX_RANDOM_LOG) console.error(i, done.at(-1));
        const chordChanged = await page.evaluate(() => window.listChanges[1] > 0);
        const problem = await fault(page, chordChanged);
        assert.equal(problem, null,
            `after event ${i + 1} of seed ${seed}; the last events:\n  ${done.slice(-20).join('\n  ')}`);
    }
    await page.close();
});
