// SPDX-License-Identifier: MIT
// axe-core's audit of the page (WCAG 2.0, 2.1 and 2.2 A and AA, and its best practices) finds
// nothing at start, with each list open, with an item highlighted, or on a phone; with a mouse,
// only the design's small lists.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { openPage, siteAndBrowser, waitFor } from './browser.mjs';

const axe = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const Tags = ['wcag2a', 'wcag2aa', 'wcag21aa', 'wcag22aa', 'best-practice'];

const session = siteAndBrowser();

// Each violation as its rule and the elements it names; `skipped` names rules not to run.
async function audit(page, skipped = []) {
    if (!(await page.evaluate(() => 'axe' in window)))
        await page.addScriptTag({ path: axe });
    const rules = Object.fromEntries(skipped.map((rule) => [rule, { enabled: false }]));
    return page.evaluate((tags, rules) => axe.run(document, { runOnly: { type: 'tag', values: tags }, rules })
        .then((result) => result.violations.map((v) => ({ rule: v.id, nodes: v.nodes.map((n) => n.target.join(' ')) }))), Tags, rules);
}

async function expectNothing(page, state, skipped) {
    assert.deepEqual(await audit(page, skipped), [], state);
}

// With a mouse the window keeps its design, whose lists are 20 pixels high: under the 24 that
// WCAG 2.2's target size asks for, and too close to the buttons below for its spacing rule.
// Where a finger points, every target is at least 44 pixels high, and the rule runs.
const DesignTargets = ['target-size'];

// Opens a list from the keyboard, as Alt+Down does.
async function openList(page, tabs) {
    await page.evaluate(() => document.activeElement?.blur());
    for (let i = 0; i < tabs; ++i)
        await page.keyboard.press('Tab');
    await page.keyboard.down('Alt');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.up('Alt');
}

describe('audit', () => {
    test('at start, with each list open, and with an item highlighted', async () => {
        const page = await openPage(session.browser, { url: session.server.url });
        assert.deepEqual((await audit(page)).map((v) => [v.rule, v.nodes.length]), [['target-size', 2]]);
        await expectNothing(page, 'at start', DesignTargets);
        for (const [list, tabs] of [['root', 1], ['chord type', 2]]) {
            await openList(page, tabs);
            await expectNothing(page, `the ${list} list open`, DesignTargets);
            await page.keyboard.press('ArrowDown');
            await expectNothing(page, `an item of the ${list} list highlighted`, DesignTargets);
            await page.keyboard.press('Escape');
        }
        await page.close();
    });

    test('on a phone, at start and with each list open by a tap', async () => {
        const page = await openPage(session.browser);
        await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
        await page.goto(session.server.url);
        await page.waitForSelector('.form:not([hidden]) canvas');
        await expectNothing(page, 'at start');
        for (const list of ['根音', 'コードの種類']) {
            const field = `input[aria-label="${list}"]`;
            await page.tap(field);
            await waitFor(() => page.$eval(field, (f) => f.getAttribute('aria-expanded') === 'true'), `${list} open`);
            await expectNothing(page, `${list} open`);
            await page.tap(field);
        }
        await page.close();
    });
});
