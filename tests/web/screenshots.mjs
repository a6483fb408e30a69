// SPDX-License-Identifier: MIT
// Screenshots of the page to look at, not a test: the window as it opens and with each list's
// drop-down list open, at pixel ratios 1 and 2 and at a zoom of 200 %; and on phones and a
// tablet at their real pixel ratios, at start and with each list opened by a tap; in the engine
// HARMODEX_BROWSER names (WebKit under tests/web/in_session.sh), what its driver can show.
//   node tests/web/screenshots.mjs SITE FOLDER
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { Engine, lacks, launchBrowser, openPage, startServer } from './browser.mjs';

const [site, folder] = process.argv.slice(2);
await mkdir(folder, { recursive: true });
const server = await startServer({ '/': site });
const shots = [];

async function desktop() {
    const browser = await launchBrowser();
    try {
        for (const [ratio, name] of lacks('pixelRatio') ? [[1, '1x']] : [[1, '1x'], [2, '2x'], [2, 'zoom-200']]) {
            const page = await openPage(browser, { url: server.url, deviceScaleFactor: ratio, width: 280, height: 300 });
            if (name === 'zoom-200') {
                // Zoomed after it opened: the window's 560 x 600 device pixels now show 280 x 300
                // CSS pixels, and the picture is drawn again.
                await page.setViewport({ width: 560, height: 600, deviceScaleFactor: 1 });
                await page.waitForFunction(() => document.querySelector('.form canvas').width === 246);
                await page.setViewport({ width: 280, height: 300, deviceScaleFactor: 2 });
                await page.waitForFunction(() => document.querySelector('.form canvas').width === 492);
            }
            const shot = async (what) => {
                const path = join(folder, `${Engine}-${what}-${name}.png`);
                await page.screenshot({ path });
                shots.push(path);
            };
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
            await page.close();
        }
    } finally {
        await browser.close();
    }
}

// Each at its real pixel ratio, with a mobile viewport and touch.
async function phones() {
    for (const [width, height, ratio] of [[390, 844, 3], [412, 915, 2.625], [820, 1180, 2], [844, 390, 3]]) {
        const browser = await launchBrowser({ args: [`--force-device-scale-factor=${ratio}`, `--window-size=${width},${height}`],
                                              options: { defaultViewport: null } });
        try {
            const page = await browser.newPage();
            const client = await page.createCDPSession();
            await client.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 0, mobile: true });
            await client.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
            await page.goto(server.url);
            await page.waitForSelector('.form:not([hidden]) canvas');
            const shot = async (what) => {
                await page.evaluate(() => window.scrollTo(0, 0));
                const { data } = await client.send('Page.captureScreenshot', { format: 'png' });
                const path = join(folder, `phone-${width}x${height}-${what}.png`);
                await writeFile(path, Buffer.from(data, 'base64'));
                shots.push(path);
            };
            await shot('window');
            for (const [list, what] of [['根音', 'root-list'], ['コードの種類', 'chord-list']]) {
                await page.tap(`input[aria-label="${list}"]`);
                await shot(what);
                await page.tap(`input[aria-label="${list}"]`);
            }
        } finally {
            await browser.close();
        }
    }
}

try {
    await desktop();
    if (Engine === 'chromium')
        await phones();
    console.log(shots.join('\n'));
} finally {
    await server.close();
}
