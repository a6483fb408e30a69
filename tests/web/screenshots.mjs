// SPDX-License-Identifier: MIT
// Screenshots of the page to look at, not a test: the window as it opens and with each list's
// drop-down list open, at pixel ratios 1 and 2 (where the engine can set it), in the engine
// HARMODEX_BROWSER names (WebKit under tests/web/in_session.sh).
//   node tests/web/screenshots.mjs SITE FOLDER
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { Engine, lacks, launchBrowser, openPage, startServer } from './browser.mjs';

const [site, folder] = process.argv.slice(2);
await mkdir(folder, { recursive: true });
const server = await startServer({ '/': site });
const browser = await launchBrowser();
try {
    for (const ratio of lacks('pixelRatio') ? [1] : [1, 2]) {
        const page = await openPage(browser, { url: server.url, deviceScaleFactor: ratio, width: 280, height: 300 });
        const shot = (name) => page.screenshot({ path: join(folder, `${Engine}-${name}-${ratio}x.png`) });
        await shot('window');
        await page.keyboard.press('Tab');
        await page.keyboard.down('Alt');
        await page.keyboard.press('ArrowDown');
        await page.keyboard.up('Alt');
        await page.keyboard.press('ArrowDown');
        await shot('root-list');
        await page.keyboard.press('Enter');
        await page.keyboard.press('Tab');
        await page.keyboard.type('m7');
        await page.keyboard.press('F4');
        await shot('chord-list');
        console.log(`${folder}/${Engine}-{window,root-list,chord-list}-${ratio}x.png`);
        await page.close();
    }
} finally {
    await browser.close();
    await server.close();
}
