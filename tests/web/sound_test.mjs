// SPDX-License-Identifier: MIT
// The page's sound, recorded where it leaves for the speakers: Play hands the synthesizer the
// desktop's exact messages, the chord sounds at the desktop's level with its tones, without a
// gap over thirty presses, and the audio context rests once the sound has died away.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { complaints, lacks, launchBrowser, openPage, startServer, waitFor, waitForDiagram } from './browser.mjs';
import { InstallTap, LogMidi, Recording, RecordUntil } from './audio_tap.mjs';
import { Decibels, KeyFrequency, Magnitude, Onset, Peak, SilentRuns } from './signal.mjs';

const site = process.env.HARMODEX_SITE ?? fileURLToPath(new URL('../../build/web/site/', import.meta.url));
const NoteOn = (key) => (0x7f << 16) | (key << 8) | 0x90;
const Play = 'button::-p-text(MIDIで聞く)';

// The chord as the lists are typed into, the keys it sounds; B 9 is the loudest of all 240.
const chords = [
    { root: 'C', type: null, keys: [60, 64, 67], loudest: false },
    { root: 'A', type: 'm', keys: [69, 72, 76], loudest: false },
    { root: 'B', type: '9', keys: [71, 73, 75, 78, 81], loudest: true },
];

async function choose(page, label, text) {
    await page.click(`input[aria-label="${label}"]`, { count: 3 });
    await page.keyboard.type(text);
    await page.keyboard.press('Tab');
}

// One second of the chord from its first sound on.
const sounded = (from = 0) => (samples, rate) => {
    const onset = Onset(samples, 1e-3, from);
    return onset >= 0 && samples.length >= onset + rate;
};

let server;
let browser;
before(async () => {
    server = await startServer({ '/': site });
    // The browsers' own rule, not the tests' relaxed one: the page may sound only after a press.
    browser = await launchBrowser({ gesture: true });
});
after(async () => {
    await browser?.close();
    await server?.close();
});

async function open() {
    const page = await openPage(browser);
    await InstallTap(page);
    await page.goto(server.url);
    await waitForDiagram(page);
    await LogMidi(page);
    return page;
}

describe('Play', () => {
    let page;
    before(async () => { page = await open(); });
    after(async () => { await page?.close(); });

    test('nothing plays before the first press', async () => {
        assert.equal(await page.evaluate(() => globalThis.__harmodexRecording.contexts), 0);
    });

    for (const chord of chords) {
        test(`${chord.root} ${chord.type ?? 'major'}: the exact messages, the level, the tones`, async () => {
            if (chord.type)
                await choose(page, 'コードの種類', chord.type);
            await choose(page, '根音', chord.root);
            await page.midi();
            await Recording(page).catch(() => null);
            await page.click(Play);
            // The press may reach the page later than the click returns (WebKit's driver), while
            // the last chord still sounds: what was recorded before it is left out.
            const sent = [];
            const expected = [0xc0, ...chord.keys.map(NoteOn)];
            await waitFor(async () => sent.push(...await page.midi()) >= expected.length, 'the press');
            assert.deepEqual(sent, expected);
            const pressed = await Recording(page, { sincePress: true });
            const { samples, sampleRate } = await RecordUntil(page, sounded(), 'the chord sounded', pressed);

            const onset = Onset(samples, 1e-3);
            const peak = Decibels(Peak(samples, onset, onset + sampleRate));
            if (chord.loudest)
                assert.ok(peak < -1, `the loudest chord peaks at ${peak.toFixed(1)} dBFS, clipping or close`);
            else
                assert.ok(peak > -18 && peak < -6, `peak ${peak.toFixed(1)} dBFS, not between -18 and -6`);

            // Each tone stands out above every semitone between the chord's tones that it lacks.
            const from = onset + Math.round(0.05 * sampleRate);
            const at = (key) => Magnitude(samples, from, 16384, KeyFrequency(key), sampleRate);
            const lowest = chord.keys[0];
            const highest = chord.keys.at(-1);
            let loudestOther = 0;
            for (let key = lowest; key <= highest; ++key)
                if (!chord.keys.includes(key))
                    loudestOther = Math.max(loudestOther, at(key));
            for (const key of chord.keys)
                assert.ok(at(key) > 4 * loudestOther,
                          `key ${key}: ${at(key).toExponential(2)} against ${loudestOther.toExponential(2)} off the chord`);
        });
    }

    test('thirty presses in a row: no silent gap of 32 samples inside the sounding chord', async () => {
        await choose(page, 'コードの種類', 'な');
        await choose(page, '根音', 'C');
        let recorded = await RecordUntil(page, () => true, 'the recording so far');
        const start = recorded.samples.length;
        await page.midi();
        for (let press = 0; press < 30; ++press) {
            await page.click(Play);
            // The next press a quarter of a second of sound later, as a player presses on.
            const pressed = recorded.samples.length;
            recorded = await RecordUntil(page, (samples, rate) => {
                const onset = Onset(samples, 1e-3, pressed);
                return onset >= 0 && samples.length >= onset + rate / 4;
            }, `press ${press + 1} sounded`, recorded);
        }
        const { samples, sampleRate } = recorded;
        const onset = Onset(samples, 1e-3, start);
        assert.equal((await page.midi()).length, 30 * 4);
        assert.deepEqual(SilentRuns(samples, 32, onset), [], `silent runs (start, length) at ${sampleRate} Hz`);
    });

    test('the audio context rests once the sound has died away, and the next press wakes it', async () => {
        const state = () => page.evaluate(() => globalThis.__harmodexRecording.taps[0].context.state);
        const recorded = await RecordUntil(page, () => true, 'the recording so far');
        await waitFor(async () => (await state()) === 'suspended', 'the audio context suspended');
        const { samples, sampleRate } = await RecordUntil(page, () => true, 'the rest', recorded);
        // Not while the chord can still be heard: half a second below -90 dBFS first. The
        // recording ends where the context stopped.
        let last = samples.length - 1;
        while (last >= 0 && Math.abs(samples[last]) < 10 ** (-90 / 20))
            --last;
        const quiet = (samples.length - 1 - last) / sampleRate;
        assert.ok(last >= 0 && quiet >= 0.5 && quiet < 3, `suspended after ${quiet.toFixed(2)} s below -90 dBFS`);
        await page.click(Play);
        await RecordUntil(page, sounded(), 'the chord sounded after the rest');
        assert.equal(await state(), 'running');
    });

    test('the console stays quiet', async () => {
        assert.deepEqual(await complaints(page), []);
    });
});

describe('An output that starts unsteadily', () => {
    test('the first chord waits until the output keeps its pace, and sounds whole', async (t) => {
        if (lacks('earlyScript'))
            return t.skip(lacks('earlyScript'));
        const context = await browser.createBrowserContext();
        const page = await openPage(context);
        await InstallTap(page);
        // As WebKit's output starts: its clock stands still, then leaps ahead.
        const Stall = 1.5;
        await page.addInitScript((stall) => {
            const real = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'currentTime').get;
            Object.defineProperty(BaseAudioContext.prototype, 'currentTime', {
                get() {
                    const time = real.call(this);
                    return time < stall ? Math.min(time, 0.05) : time;
                },
            });
        }, Stall);
        await page.goto(server.url);
        await waitForDiagram(page);
        await page.waitForFunction(() => HarmodexSound.SoundSetSettled());
        await page.click(Play);
        const { samples, sampleRate } = await RecordUntil(page, sounded(), 'the chord sounded');
        const onset = Onset(samples, 1e-3);
        const start = await page.evaluate(() => globalThis.__harmodexRecording.start);
        const at = start + onset / sampleRate;
        assert.ok(at >= Stall, `the chord began at ${at.toFixed(3)} s of the context, while its clock stood still`);
        const peak = Decibels(Peak(samples, onset, onset + sampleRate));
        assert.ok(peak > -18 && peak < -6, `peak ${peak.toFixed(1)} dBFS, not between -18 and -6`);
        assert.deepEqual(await complaints(page), []);
        await context.close();
    });
});

describe('Play before the sound set has arrived', () => {
    test('the chord of the last press sounds once it has, alone', async () => {
        // A server of its own, an origin which no service worker of the other tests serves,
        // that holds the sound set back until the presses are made.
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        const server = await startServer({ '/': site }, { hold: (path) => path.endsWith('.sf2') && held });
        const page = await openPage(browser);
        await InstallTap(page);
        await page.goto(server.url);
        await waitForDiagram(page);
        await LogMidi(page);
        // C major twice, then A minor: a player who pressed on while it loaded.
        await page.click(Play);
        await page.click(Play);
        await choose(page, 'コードの種類', 'm');
        await choose(page, '根音', 'A');
        await page.click(Play);
        assert.equal((await page.midi()).length, 3 * 4);
        release();
        const { samples, sampleRate } = await RecordUntil(page, sounded(), 'the chord sounded');
        const onset = Onset(samples, 1e-3);
        const peak = Decibels(Peak(samples, onset, onset + sampleRate));
        assert.ok(peak > -18 && peak < -6, `peak ${peak.toFixed(1)} dBFS, not one chord's`);
        const from = onset + Math.round(0.05 * sampleRate);
        const at = (key) => Magnitude(samples, from, 16384, KeyFrequency(key), sampleRate);
        const minor = Math.min(...[69, 72, 76].map(at));
        for (const key of [60, 64, 67])
            assert.ok(at(key) * 4 < minor, `key ${key} of the earlier C major sounds too`);
        assert.deepEqual(await complaints(page), []);
        await page.close();
        await server.close();
    });
});

describe('A browser that cannot inflate gzip', () => {
    test('fetches FluidSynth\'s files as they are, and sounds', async (t) => {
        if (lacks('earlyScript'))
            return t.skip(lacks('earlyScript'));
        // An origin of its own: no service worker of the other tests serves it.
        const server = await startServer({ '/': site });
        const page = await openPage(browser);
        await InstallTap(page);
        // No service worker either, whose own scope inflates and so keeps the gzipped copies.
        await page.addInitScript(() => {
            delete globalThis.DecompressionStream;
            navigator.serviceWorker.register = () => new Promise(() => {});
        });
        await page.goto(server.url);
        await waitForDiagram(page);
        await page.click(Play);
        await RecordUntil(page, sounded(), 'the chord sounded');
        const fluidSynth = server.requests.map((r) => r.path).filter((path) => path.includes('libfluidsynth'));
        assert.deepEqual(fluidSynth.map((path) => path.replace(/^.*\./, '')).sort(), ['js', 'wasm']);
        assert.deepEqual(await complaints(page), []);
        await page.close();
        await server.close();
    });
});
