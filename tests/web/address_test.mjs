// SPDX-License-Identifier: MIT
// The web button opens the support site in a new tab that cannot reach back into the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { complaints, launchBrowser, openPage, openPages, startServer, waitForNewPage } from './browser.mjs';

const site = process.env.HARMODEX_SITE ?? fileURLToPath(new URL('../../build/web/site/', import.meta.url));

test('WEB（サポート） opens http://harmodex.example/ in a new tab, without an opener', async () => {
    const server = await startServer({ '/': site });
    // The support site's name leads to the test's server, the browser's proxy, so the new tab
    // has a page to ask.
    const browser = await launchBrowser({ proxy: new URL(server.url).port });
    try {
        const page = await openPage(browser, { url: server.url });
        const before = await openPages(browser);
        const opened = waitForNewPage(browser, 'http://harmodex.example/');
        await page.click('button::-p-text(WEB（サポート）)');
        const tab = await opened;
        await tab.waitForFunction(() => document.readyState !== 'loading');
        assert.equal(await tab.evaluate(() => window.opener), null);
        assert.equal(await page.url(), server.url);
        assert.equal(await openPages(browser), before + 1, 'one new tab');
        assert.deepEqual(await complaints(page), []);
    } finally {
        await browser.close();
        await server.close();
    }
});
