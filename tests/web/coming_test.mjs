// SPDX-License-Identifier: MIT
// A press before the sound can play shows that it is coming: the play button stays pressed,
// busy, with a bar running along its foot and no new words, until the chord sounds; a sound set
// that never comes ends the wait too.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { lacks, openPage, siteAndBrowser, waitFor, waitForDiagram } from './browser.mjs';
import { InstallTap, RecordUntil } from './audio_tap.mjs';
import { Onset } from './signal.mjs';

const Play = 'button::-p-text(MIDIで聞く)';

const session = siteAndBrowser();

// The play button as it is shown.
function button(page) {
    return page.$eval(Play, (b) => ({
        busy: b.getAttribute('aria-busy'),
        text: b.textContent,
        background: getComputedStyle(b).backgroundColor,
        bar: getComputedStyle(b, '::after').content !== 'none',
    }));
}

// A page of a browser context of its own (no service worker of another test serves it) whose
// sound set (or another file that `held` matches) is held back until `release` is called, or
// answered with `fail` as `answer` says, 404 unless told.
async function heldBack(held = /\.sf2$/, answer = { status: 404, body: 'not found' }) {
    const context = await session.browser.createBrowserContext();
    const page = await openPage(context);
    await InstallTap(page);
    let release;
    const holding = new Promise((resolve) => { release = resolve; });
    await page.setRequestInterception(true);
    page.on('request', async (request) => {
        if (!held.test(new URL(request.url()).pathname)) {
            request.continue();
            return;
        }
        if ((await holding) === 'fail')
            request.respond(answer);
        else
            request.continue();
    });
    await page.goto(session.server.url);
    await waitForDiagram(page);
    return { page, release: () => release('go'), fail: () => release('fail'), close: () => context.close() };
}

describe('Play while the sound is on its way', () => {
    test('the button stays pressed and busy until the chord sounds', async (t) => {
        if (lacks('interception'))
            return t.skip(lacks('interception'));
        const { page, release, close } = await heldBack();
        const idle = await button(page);
        assert.deepEqual([idle.busy, idle.bar], [null, false]);
        await page.click(Play);
        await page.click(Play);
        const waiting = await button(page);
        assert.deepEqual(waiting, { busy: 'true', text: 'MIDIで聞く', background: 'rgb(204, 228, 247)', bar: true });
        release();
        const { samples } = await RecordUntil(page, (s) => Onset(s, 1e-3) >= 0, 'the chord sounded');
        assert.ok(Onset(samples, 1e-3) >= 0);
        await waitFor(async () => (await button(page)).busy === null, 'the button no longer busy');
        assert.deepEqual(await button(page), idle);
        // Once the sound is there, a press is not shown as waiting.
        await page.click(Play);
        assert.equal((await button(page)).busy, null);
        await close();
    });

    test('on an iPhone or iPad the audio session plays through the silent switch', async (t) => {
        if (lacks('earlyScript'))
            return t.skip(lacks('earlyScript'));
        const page = await openPage(session.browser);
        // The audio session of WebKit on an iPhone or iPad, which the browsers here lack.
        await page.addInitScript(() => {
            Object.defineProperty(Navigator.prototype, 'audioSession', { value: { type: 'auto' } });
        });
        await page.goto(session.server.url);
        await waitForDiagram(page);
        assert.equal(await page.evaluate(() => navigator.audioSession.type), 'auto');
        await page.click(Play);
        await waitFor(() => page.evaluate(() => navigator.audioSession.type === 'playback'), 'a playback session');
        await page.close();
    });

    // What does not come, how it fails, and what the console then says.
    const FluidSynth = /^\/libfluidsynth-[\d.]+\.wasm(\.gz)?$/;
    const missing = [
        { what: 'a sound set that does not come', held: /\.sf2$/, says: /sound set did not load/ },
        { what: 'FluidSynth\'s WebAssembly that does not come', held: FluidSynth, says: /synthesizer did not start/ },
        { what: 'FluidSynth\'s WebAssembly that is none', held: FluidSynth,
          answer: { status: 200, contentType: 'application/wasm', body: 'no WebAssembly' }, says: /synthesizer did not start/ },
        { what: 'FluidSynth\'s WebAssembly gzipped and cut short', held: FluidSynth,
          answer: { status: 200, contentType: 'application/gzip', body: Buffer.from([0x1f, 0x8b, 8, 0, 0, 0]) },
          says: /synthesizer did not start/ },
    ];
    for (const { what, held, answer, says } of missing) {
        test(`${what} ends the wait`, async (t) => {
            if (lacks('interceptedAnswer'))
                return t.skip(lacks('interceptedAnswer'));
            const { page, fail, close } = await heldBack(held, answer);
            await page.click(Play);
            assert.equal((await button(page)).busy, 'true');
            fail();
            await waitFor(async () => (await button(page)).busy === null, 'the button no longer busy');
            assert.ok((await page.consoleMessages()).some((m) => m.type === 'error' && says.test(m.text)));
            await close();
        });
    }
});
