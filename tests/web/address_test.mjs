// SPDX-License-Identifier: MIT
// The web button opens the support site in a new tab that cannot reach back into the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { complaints, Deadline, launchBrowser, openPage, startServer } from './browser.mjs';

const site = process.env.HARMODEX_SITE ?? fileURLToPath(new URL('../../build/web/site/', import.meta.url));

test('WEB（サポート） opens http://harmodex.example/ in a new tab, without an opener', async () => {
    const server = await startServer({ '/': site });
    // The support site's name leads to the test's server, so the new tab has a page to ask.
    const browser = await launchBrowser([
        `--host-resolver-rules=MAP harmodex.example 127.0.0.1:${new URL(server.url).port}`,
    ]);
    try {
        const page = await openPage(browser, { url: server.url });
        const opened = browser.waitForTarget((t) => t.url() === 'http://harmodex.example/',
                                             { timeout: Deadline });
        await page.click('button::-p-text(WEB（サポート）)');
        const tab = await (await opened).page();
        await tab.waitForFunction(() => document.readyState !== 'loading');
        assert.equal(await tab.evaluate(() => window.opener), null);
        assert.equal(page.url(), server.url);
        assert.equal((await browser.pages()).length, 3); // about:blank, the program, the new tab
        assert.deepEqual(complaints(page), []);
    } finally {
        await browser.close();
        await server.close();
    }
});
