// SPDX-License-Identifier: MIT
// What the user sees when a handler fails, in the program built with failing handlers: the web
// button throws an error, which shows the message box as a modal dialog over the page; the play
// button aborts silently. Enter and Esc press no button. Each handler of that program says on
// the console that it ran.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { complaints, lacks, launchBrowser, openPage, startServer, waitFor } from './browser.mjs';
import { field } from './lists.mjs';

let server;
let browser;

before(async () => {
    // The test's own program, with the rest of the site beside it.
    server = await startServer({ '/': [join(process.env.HARMODEX_TEST_HELPERS, 'fault-site'), process.env.HARMODEX_SITE] });
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
});

const dialogs = (page) => page.evaluate(() => document.querySelectorAll('dialog').length);
// The lines the test program's handlers leave on the console as they run.
const ran = async (page) =>
    (await page.consoleMessages()).filter((m) => m.type === 'log' && m.text.startsWith('ran ')).map((m) => m.text);

// The web button, which fails: the message box opens.
async function failWebButton(page) {
    await page.focus('.form button:first-of-type');
    await page.keyboard.press(' ');
    await waitFor(async () => await dialogs(page) === 1, 'the message box');
}

test('a failing handler shows the message box, and the program goes on', async () => {
    const page = await openPage(browser, { url: server.url });
    // The web button has the focus: Enter and Esc press nothing. (A key is handled in full
    // before the press returns, the box included.)
    for (let i = 0; i < 3; ++i)
        await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'WEB（サポート）');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    assert.equal(await dialogs(page), 0, 'Enter and Esc press no button');

    // The silent abort shows nothing (that the click reached its handler is the next test's).
    await page.click('.form button:last-of-type');
    assert.equal(await dialogs(page), 0, 'the play button aborts silently');

    // Space presses the web button, which fails.
    await failWebButton(page);
    const box = await page.evaluate(() => {
        const dialog = document.querySelector('dialog');
        const icon = dialog.querySelector('.message-icon').getBoundingClientRect();
        return {
            open: dialog.open,
            modal: dialog.matches(':modal'),
            role: dialog.getAttribute('role'),
            title: dialog.querySelector('.message-title').textContent,
            text: dialog.querySelector('.message-text').textContent,
            icon: [icon.width, icon.height, getComputedStyle(dialog.querySelector('.message-icon')).backgroundColor],
            buttons: [...dialog.querySelectorAll('button')].map((b) => b.textContent),
            focused: document.activeElement.textContent,
        };
    });
    assert.deepEqual(box, {
        open: true, modal: true, role: 'alertdialog', title: 'Harmodex', text: 'テスト用の例外.',
        icon: [32, 32, 'rgb(232, 17, 35)'], buttons: ['OK'], focused: 'OK',
    });
    if (process.env.HARMODEX_SCREENSHOTS)
        await page.screenshot({ path: join(process.env.HARMODEX_SCREENSHOTS, 'message-box.png') });

    // OK closes it; the window works on.
    await page.keyboard.press('Enter');
    await waitFor(async () => await dialogs(page) === 0, 'OK to close the box');
    await page.focus(field('root'));
    await page.keyboard.press('ArrowDown');
    assert.match(await page.$eval('.form canvas', (c) => c.getAttribute('aria-label')), /^C♯\(D♭\) /);
    assert.deepEqual(await complaints(page), []);
    await page.close();
});

// The program's output reaches the console through a function taken before any script of a
// WebKit test can watch the console.
test('the silent abort ran its handler, and showed nothing', async (t) => {
    if (lacks('earlyScript'))
        return t.skip(lacks('earlyScript'));
    const page = await openPage(browser, { url: server.url });
    // A box would be up by the time the handler's line has come.
    await page.click('.form button:last-of-type');
    await waitFor(async () => (await ran(page)).length > 0, "the play button's handler");
    assert.deepEqual(await ran(page), ['ran Button2Click'], 'only the play button was pressed');
    assert.equal(await dialogs(page), 0, 'the play button aborts silently');
    await failWebButton(page);
    assert.deepEqual(await ran(page), ['ran Button2Click', 'ran Button1Click']);
    await page.close();
});

test('a screen reader is told the message box\'s title and text', async (t) => {
    if (lacks('accessibilityTree'))
        return t.skip(lacks('accessibilityTree'));
    const page = await openPage(browser, { url: server.url });
    await failWebButton(page);
    const found = [];
    const walk = (node) => {
        if (node.role === 'alertdialog')
            found.push([node.name, node.description]);
        node.children?.forEach(walk);
    };
    walk(await page.accessibility.snapshot());
    assert.deepEqual(found, [['Harmodex', 'テスト用の例外.']]);
    await page.close();
});
