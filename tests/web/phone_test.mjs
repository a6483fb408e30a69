// SPDX-License-Identifier: MIT
// The page on phones and tablets (Chromium's mobile emulation, touch): the form fills the
// width in whole device pixels to a design pixel, its picture drawn at that scale as the
// desktop draws it, a finger can hit every control and item, a tap opens a list and picks from
// it, no on-screen keyboard comes up, and the page never scrolls sideways. On the desktop the
// picture follows a change of the pixel ratio.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { complaints, Deadline, launchBrowser, openPage, startServer, waitFor } from './browser.mjs';
import { comparePicture, loadExpected } from './pictures.mjs';

let server;
let browser;

before(async () => {
    server = await startServer({ '/': process.env.HARMODEX_SITE, '/test/': process.env.HARMODEX_TEST_HELPERS });
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
});

// Width, height, pixel ratio, and the whole device pixels to a design pixel that fit the width
// less the page's margins of 16 CSS pixels.
const screens = [
    { name: 'phone 390 x 844 at 3', width: 390, height: 844, ratio: 3, k: 4 },
    { name: 'phone 412 x 915 at 2.625', width: 412, height: 915, ratio: 2.625, k: 4 },
    { name: 'tablet 820 x 1180 at 2', width: 820, height: 1180, ratio: 2, k: 6 },
    { name: 'phone in landscape 844 x 390 at 3', width: 844, height: 390, ratio: 3, k: 9 },
];

// A phone's screen: a browser of its own at the screen's real pixel ratio (an emulated ratio
// is a zoom, which places the picture's edges on CSS pixels, not on the screen's), a mobile
// viewport and touch. Resolves to {page, client, close()}.
async function openPhone(screen, hash = '') {
    const phone = await launchBrowser({ args: [`--force-device-scale-factor=${screen.ratio}`, `--window-size=${screen.width},${screen.height}`],
                                        options: { defaultViewport: null } });
    const page = await phone.newPage();
    page.setDefaultTimeout(Deadline);
    page.messages = [];
    page.consoleMessages = async () => page.messages;
    page.on('console', (message) => page.messages.push({ type: message.type(), text: message.text() }));
    page.on('pageerror', (error) => page.messages.push({ type: 'pageerror', text: String(error) }));
    const client = await page.createCDPSession();
    await turn(client, screen);
    await client.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await page.goto(server.url + hash);
    await page.waitForFunction(() => {
        const form = document.querySelector('.form');
        return form && !form.hidden && document.querySelector('.form canvas').width > 0;
    });
    return { page, client, close: () => phone.close() };
}

function turn(client, screen) {
    return client.send('Emulation.setDeviceMetricsOverride', { width: screen.width, height: screen.height, deviceScaleFactor: 0, mobile: true });
}

// The boxes of the form, its controls and the open list's items, in CSS pixels.
function measure(page) {
    return page.evaluate(() => {
        const box = (element) => {
            const b = element.getBoundingClientRect();
            const named = element.querySelector('input') ?? element;
            return { left: b.left, top: b.top, width: b.width, height: b.height, name: named.getAttribute('aria-label') ?? named.textContent };
        };
        const root = document.documentElement;
        return {
            form: box(document.querySelector('.form')),
            targets: [...document.querySelectorAll('.form .combo, .form > button')].map(box),
            items: [...document.querySelectorAll('[role=listbox]:not([hidden]) [role=option]')].map(box),
            fields: [...document.querySelectorAll('.combo-field')].map((f) => f.getAttribute('inputmode')),
            scroll: [root.scrollWidth, root.clientWidth, document.body.scrollWidth],
            coarse: matchMedia('(pointer: coarse)').matches,
        };
    });
}

function noSidewaysScroll(state) {
    const [page, viewport, body] = state.scroll;
    assert.ok(page <= viewport && body <= viewport, `the page is ${page} CSS pixels wide in a viewport of ${viewport}`);
}

// The picture on the screen, at device pixels, against the desktop's drawing at k; the page is
// first scrolled back to its top, where the picture lies.
async function screenPicture(page, client, screen, root, type) {
    await page.evaluate(() => window.scrollTo(0, 0));
    const { data } = await client.send('Page.captureScreenshot', { format: 'png' });
    return comparePicture(page, root, type, { scale: screen.k, screenshot: data });
}

// The canvas's size in device pixels as the browser lays it out: the picture's own size when
// each of its pixels is one of the screen's.
function deviceSize(page) {
    return page.$eval('.form canvas', (canvas) => new Promise((resolve) => {
        const observer = new ResizeObserver(([entry]) => {
            observer.disconnect();
            const [size] = entry.devicePixelContentBoxSize;
            resolve([size.inlineSize, size.blockSize]);
        });
        observer.observe(canvas, { box: 'device-pixel-content-box' });
    }));
}

// Everything a phone's screen must show and do, from its start.
async function checkScreen(page, client, screen) {
    await loadExpected(page);
    const start = await measure(page);
    assert.ok(start.coarse, 'the emulated screen is touched');
    // Filled, in whole device pixels to a design pixel.
    assert.ok(Math.abs(start.form.width - 246 * screen.k / screen.ratio) < 0.05, `form ${start.form.width} wide`);
    assert.ok(start.form.width >= 0.8 * screen.width, `form ${start.form.width} of ${screen.width}`);
    // The design's arrangement: the picture, the lists side by side, the buttons below.
    const [root, chord, web, play] = start.targets;
    assert.deepEqual(start.targets.map((t) => t.name), ['根音', 'コードの種類', 'WEB（サポート）', 'MIDIで聞く']);
    assert.equal(root.top, chord.top);
    assert.ok(root.left + root.width <= chord.left);
    assert.equal(play.top, web.top);
    assert.ok(play.left + play.width <= web.left);
    assert.ok(play.top >= root.top + root.height);
    for (const target of start.targets)
        assert.ok(target.height >= 44, `${target.name} is ${target.height} CSS pixels tall`);
    assert.deepEqual(start.fields, ['none', 'none']);
    noSidewaysScroll(start);

    // The picture at k device pixels to a design pixel, in the canvas and on the screen.
    const canvas = await comparePicture(page, 0, 0, { scale: screen.k });
    assert.deepEqual([canvas.size, canvas.differences], [canvas.expectedSize, []]);
    assert.deepEqual(await deviceSize(page), canvas.expectedSize);
    const shown = await screenPicture(page, client, screen, 0, 0);
    assert.deepEqual([shown.size, shown.differences], [shown.expectedSize, []]);

    // A tap on a field's text opens its list; a tap on an item picks it and closes it.
    for (const [list, item, chordShown] of [['根音', 2, [2, 0]], ['コードの種類', 5, [2, 5]]]) {
        await page.tap(`input[aria-label="${list}"]`);
        await waitFor(() => page.$eval(`input[aria-label="${list}"]`, (f) => f.getAttribute('aria-expanded') === 'true'), `${list}'s list open`);
        const open = await measure(page);
        assert.ok(open.items.length >= 12);
        for (const option of open.items)
            assert.ok(option.height >= 44, `item ${option.name} is ${option.height} CSS pixels tall`);
        noSidewaysScroll(open);
        await page.tap(`[role=listbox]:not([hidden]) [data-index="${item}"]`);
        assert.equal(await page.$eval(`input[aria-label="${list}"]`, (f) => f.getAttribute('aria-expanded')), 'false');
        const picked = await comparePicture(page, ...chordShown, { scale: screen.k });
        assert.deepEqual([picked.name, picked.differences], [picked.expectedName, []]);
    }
    const onScreen = await screenPicture(page, client, screen, 2, 5);
    assert.deepEqual(onScreen.differences, []);
    assert.deepEqual(await complaints(page), []);
}

describe('phones and tablets', () => {
    for (const screen of screens) {
        test(screen.name, async () => {
            const { page, client, close } = await openPhone(screen);
            try {
                await checkScreen(page, client, screen);
            } finally {
                await close();
            }
        });
    }

    test('turned from portrait to landscape, the form fills the new width at its new scale', async () => {
        const [portrait, landscape] = [screens[0], screens[3]];
        const { page, client, close } = await openPhone(portrait);
        try {
            await loadExpected(page);
            await turn(client, landscape);
            await waitFor(() => page.$eval('.form canvas', (c) => c.width === 246 * 9), 'the picture drawn at the new scale');
            const state = await measure(page);
            assert.ok(Math.abs(state.form.width - 246 * landscape.k / landscape.ratio) < 0.05);
            const shown = await screenPicture(page, client, landscape, 0, 0);
            assert.deepEqual([shown.size, shown.differences], [shown.expectedSize, []]);
        } finally {
            await close();
        }
    });
});

describe('home screen', () => {
    test('pinch-zoom allowed, an opaque 180 pixel touch icon, the manifest\'s id', async () => {
        const page = await openPage(browser, { url: server.url });
        const found = await page.evaluate(async () => {
            const icon = document.querySelector('link[rel=apple-touch-icon]');
            const bitmap = await createImageBitmap(await (await fetch(icon.href)).blob());
            const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
            const context = canvas.getContext('2d');
            context.drawImage(bitmap, 0, 0);
            const alpha = context.getImageData(0, 0, bitmap.width, bitmap.height).data.filter((_, i) => i % 4 === 3);
            const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
            return {
                viewport: document.querySelector('meta[name=viewport]').content,
                icon: [bitmap.width, bitmap.height, alpha.every((a) => a === 255)],
                id: manifest.id,
            };
        });
        assert.doesNotMatch(found.viewport, /user-scalable\s*=\s*(no|0)|maximum-scale/);
        assert.deepEqual(found.icon, [180, 180, true]);
        assert.equal(found.id, './');
        await page.close();
    });
});

describe('desktop', () => {
    test('a change of pixel ratio (the browser\'s zoom) draws the picture at the new ratio, the design\'s size kept', async () => {
        const page = await openPage(browser, { url: server.url, width: 1200, height: 800 });
        await loadExpected(page);
        const client = await page.createCDPSession();
        // A zoom as the browser makes it: the window's device pixels stay, its CSS pixels grow.
        // (Chromium's emulation tells no media query of a ratio changed alone.)
        for (const ratio of [2, 1.5, 3, 1]) {
            await client.send('Emulation.setDeviceMetricsOverride', { width: Math.round(1200 / ratio), height: Math.round(800 / ratio), deviceScaleFactor: ratio, mobile: false });
            const width = Math.round(246 * ratio);
            await waitFor(() => page.$eval('.form canvas', (c, width) => c.width === width, width), `the picture ${width} pixels wide`);
            const result = await comparePicture(page, 0, 0, { scale: ratio });
            assert.deepEqual([result.size, result.differences], [result.expectedSize, []], `at ratio ${ratio}`);
            const state = await measure(page);
            assert.deepEqual([state.form.width, state.form.height], [246, 136]);
            assert.ok(!state.coarse);
            assert.deepEqual(state.fields, [null, null]);
        }
        assert.deepEqual(await complaints(page), []);
        await page.close();
    });
});
