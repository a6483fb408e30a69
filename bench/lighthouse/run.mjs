// SPDX-License-Identifier: MIT
// Lighthouse's accessibility score of the web site, as a phone (its mobile preset: a 412 x 823
// screen at ratio 1.75, touch) and as a desktop see it, in Debian's Chromium.
//   node bench/lighthouse/run.mjs SITE
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';
import { launchBrowser, startServer } from '../../tests/web/browser.mjs';

const [site] = process.argv.slice(2);
const server = await startServer({ '/': site });
const browser = await launchBrowser();
try {
    const port = Number(new URL(browser.wsEndpoint()).port);
    for (const [name, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
        const result = await lighthouse(server.url, { port, onlyCategories: ['accessibility'], output: 'json', logLevel: 'error' }, config);
        const category = result.lhr.categories.accessibility;
        const failed = Object.values(result.lhr.audits)
            .filter((audit) => audit.scoreDisplayMode === 'binary' && audit.score === 0)
            .map((audit) => audit.id);
        console.log(`${name}: accessibility ${Math.round(category.score * 100)}${failed.length ? `, failing: ${failed.join(', ')}` : ''}`);
    }
} finally {
    await browser.close();
    await server.close();
}
