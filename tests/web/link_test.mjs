// SPDX-License-Identifier: MIT
// The page's address names the chord shown: a link opens on its chord, every pick writes the
// chord into the address without a new history entry, an address changed by hand shows its
// chord, and one that names no chord changes nothing and says nothing.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { complaints, openPage, siteAndBrowser, waitFor } from './browser.mjs';
import { field } from './lists.mjs';

const session = siteAndBrowser();

// What the page shows: the picture's name, the lists' texts, the address's fragment.
function shown(page) {
    return page.evaluate(() => ({
        picture: document.querySelector('.form canvas').getAttribute('aria-label'),
        lists: [...document.querySelectorAll('.combo-field')].map((f) => f.value),
        hash: location.hash,
        history: history.length,
    }));
}

describe('a link to a chord', () => {
    for (const [hash, picture, lists, written] of [
        ['#D/m7', 'D m7', ['D', 'm7'], '#D/m7'],
        ['#E/7', 'E 7', ['E', '7'], '#E/7'],
        ['#F#/7sus4', 'F♯(G♭) 7(sus4)', ['F♯(G♭)', '7(sus4)'], '#F#/7sus4'],
        ['#Bb', 'A♯(B♭) なし  （メジャー）', ['A♯(B♭)', 'なし  （メジャー）'], '#A#'],
        ['#C/M', 'C なし  （メジャー）', ['C', 'なし  （メジャー）'], '#C'],
        // The lists' own texts, as a browser percent-encodes them.
        [`#${encodeURIComponent('G♯(A♭)')}/${encodeURIComponent('m maj7')}`, 'G♯(A♭) m maj7', ['G♯(A♭)', 'm maj7'], '#G#/mmaj7'],
    ]) {
        test(`${hash} opens on ${picture}`, async () => {
            const page = await openPage(session.browser, { url: session.server.url + hash });
            const { history, ...state } = await shown(page);
            assert.deepEqual(state, { picture, lists, hash: written });
            assert.deepEqual(await complaints(page), []);
            await page.close();
        });
    }

    test('a fragment that names no chord is left alone, quietly', async () => {
        for (const hash of ['#top', '#H/7', '#D/m8', '#%E2%99', '#' + 'C'.repeat(5000)]) {
            const page = await openPage(session.browser, { url: session.server.url + hash });
            const state = await shown(page);
            assert.deepEqual([state.picture, state.lists, state.hash], ['C なし  （メジャー）', ['C', 'なし  （メジャー）'], hash], hash.slice(0, 20));
            assert.deepEqual(await complaints(page), []);
            await page.close();
        }
    });

    test('picking E 7 writes #E/7 in place of the address; a hand-made address shows its chord', async () => {
        const page = await openPage(session.browser, { url: session.server.url });
        const before = (await shown(page)).history;
        // Tab selects a field's text, so that typing replaces it.
        await page.keyboard.press('Tab');
        for (let i = 0; i < 4; ++i)
            await page.keyboard.press('ArrowDown');
        assert.equal((await shown(page)).hash, '#E');
        await page.keyboard.press('Tab');
        await page.keyboard.type('7');
        assert.deepEqual(await shown(page), { picture: 'E 7', lists: ['E', '7'], hash: '#E/7', history: before });

        // Typed into the address bar, or a link within the page.
        await page.evaluate(() => { location.hash = '#A/m'; });
        await waitFor(async () => (await shown(page)).picture === 'A m', 'the new address\'s chord');
        assert.deepEqual((await shown(page)).lists, ['A', 'm']);
        await page.evaluate(() => { location.hash = '#nothing'; });
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
        assert.equal((await shown(page)).picture, 'A m');

        // A text that selects no item leaves no chord in the address.
        await page.focus(field('chord'));
        await page.keyboard.press('Backspace');
        assert.equal((await shown(page)).hash, '');
        assert.deepEqual(await complaints(page), []);
        await page.close();
    });
});
