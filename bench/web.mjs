// SPDX-License-Identifier: MIT
// The web build's figures in headless Chromium: what is transferred before the first diagram
// and before the first sound, how soon they come, a press at load on a slow mobile network on
// a desktop and a phone, press to sound once loaded, dropouts over thirty presses, the
// renderer's CPU while idle and its memory. Run through bench/web.sh.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { launchBrowser, startServer, waitFor, waitForDiagram } from '../tests/web/browser.mjs';
import { InstallTap, RecordUntil } from '../tests/web/audio_tap.mjs';
import { Attack, Onset, Peak, SilentRuns } from '../tests/web/signal.mjs';

const site = process.argv[2];
const runs = Number(process.env.RUNS ?? 10);
const presses = Number(process.env.PRESSES ?? 30);
const idleSeconds = Number(process.env.IDLE_SECONDS ?? 10);
const Play = 'button::-p-text(MIDIで聞く)';

const median = (values) => {
    const v = [...values].sort((a, b) => a - b);
    return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const compressed = new Map();
function Compressed(path) {
    if (!compressed.has(path)) {
        const body = readFileSync(join(site, path === '/' ? 'index.html' : path));
        compressed.set(path, { gzip: gzipSync(body, { level: 9 }).length,
                               brotli: brotliCompressSync(body).length });
    }
    return compressed.get(path);
}

// The tap on the page's output, put in before the page's own scripts (Chromium can).
async function Tap(page) {
    page.addInitScript ??= (fn, ...args) => page.evaluateOnNewDocument(fn, ...args);
    await InstallTap(page);
}

// Marks when the program first puts the diagram on its canvas, and the frame after.
function MarkFirstDiagram() {
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        if (globalThis.__firstDiagram === undefined) {
            globalThis.__firstDiagram = performance.now();
            requestAnimationFrame(() => { globalThis.__firstDiagramFrame = performance.now(); });
        }
        return put.apply(this, args);
    };
    addEventListener('click', () => { globalThis.__pressed = performance.now(); }, true);
}

async function Resources(page) {
    return page.evaluate(() => [
        ...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource'),
    ].filter((e) => e.name.startsWith('http')).map((e) => ({ path: new URL(e.name).pathname, end: e.responseEnd, bytes: e.transferSize,
                    body: e.encodedBodySize })));
}

function Sum(resources, before) {
    const done = resources.filter((r) => r.end > 0 && r.end <= before);
    const bytes = done.reduce((s, r) => s + r.bytes, 0);
    const gzip = done.reduce((s, r) => s + Compressed(r.path).gzip, 0);
    const brotli = done.reduce((s, r) => s + Compressed(r.path).brotli, 0);
    return { bytes, gzip, brotli, files: done.map((r) => r.path) };
}

// The performance time at which the recording's sample `index` left for the speakers.
async function OutputTime(page, index) {
    return page.evaluate((index) => {
        const recording = globalThis.__harmodexRecording;
        const context = recording.taps[0].context;
        const at = recording.start + index / context.sampleRate;
        const stamp = context.getOutputTimestamp();
        return stamp.performanceTime + (at - stamp.contextTime) * 1000;
    }, index);
}

async function PressAndHear(page, recorded) {
    // Everything played so far first, so that the press's sound starts after `heard`.
    // Once the last chord has faded to -40 dBFS, so that the new one's attack stands out.
    if (recorded)
        recorded = await RecordUntil(page, (samples, rate) =>
            Peak(samples, samples.length - Math.round(rate / 50)) < 0.01, 'the last chord faded', recorded);
    const heard = recorded ? recorded.samples.length : 0;
    await page.click(Play);
    const pressed = await page.evaluate(() => globalThis.__pressed);
    const attack = (samples, rate) => Attack(samples, rate, heard);
    recorded = await RecordUntil(page, (samples, rate) => {
        const onset = attack(samples, rate);
        return onset >= 0 && samples.length >= onset + rate / 4;
    }, 'the chord sounded', recorded);
    const onset = attack(recorded.samples, recorded.sampleRate);
    return { recorded, latency: (await OutputTime(page, onset)) - pressed };
}

// Ends the run early (LOAD_ONLY=1: the cold loads only; SLOW_ONLY=1: up to the slow network).
class Done extends Error {}

const server = await startServer({ '/': site });
const packed = await startServer({ '/': site }, { compress: true });
const browser = await launchBrowser();
const results = [];
try {
    // Cold loads, each in a fresh context: no cache, no service worker. The first diagram's
    // runs load nothing more, so that no earlier run's synthesizer is still winding down.
    const cold = async (work) => {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await page.evaluateOnNewDocument(MarkFirstDiagram);
        await Tap(page);
        // What the page itself loads, worklet modules too: the service worker's copies come
        // from the browser's cache on a host that answers revalidations, which this one does
        // not, so it is left out here.
        await page.evaluateOnNewDocument(() => {
            if (navigator.serviceWorker)
                navigator.serviceWorker.register = () => new Promise(() => {});
        });
        const first = server.requests.length;
        await page.goto(server.url);
        await waitForDiagram(page);
        await page.waitForFunction(() => globalThis.__firstDiagramFrame !== undefined);
        const result = await work(page, first);
        await context.close();
        return result;
    };
    const firstDiagram = [];
    const firstFrame = [];
    let before = null;
    for (let run = 0; run < runs; ++run) {
        await cold(async (page) => {
            const marks = await page.evaluate(() => [globalThis.__firstDiagram, globalThis.__firstDiagramFrame]);
            firstDiagram.push(marks[0]);
            firstFrame.push(marks[1]);
            before ??= Sum(await Resources(page), marks[0]);
        });
    }
    results.push(['before the first diagram', `${kb(before.bytes)} (${kb(before.gzip)} gzip, ${kb(before.brotli)} brotli): ${before.files.join(' ')}`]);
    results.push(['navigation to first diagram drawn, median', `${median(firstDiagram).toFixed(1)} ms (${Math.min(...firstDiagram).toFixed(1)}-${Math.max(...firstDiagram).toFixed(1)}), next frame ${median(firstFrame).toFixed(1)} ms, ${runs} runs`]);
    if (process.env.LOAD_ONLY)
        throw new Done();

    // The first press once the sound set is in: the worklet and FluidSynth start now.
    let soundBytes = null;
    const firstPress = [];
    for (let run = 0; run < 3; ++run) {
        await cold(async (page, first) => {
            await page.waitForFunction(() => HarmodexSound.SoundSetSettled());
            firstPress.push((await PressAndHear(page, null)).latency);
            const files = server.requests.slice(first);
            soundBytes ??= {
                bytes: files.reduce((sum, f) => sum + f.bytes, 0),
                gzip: files.reduce((sum, f) => sum + Compressed(f.path).gzip, 0),
                brotli: files.reduce((sum, f) => sum + Compressed(f.path).brotli, 0),
                files: files.map((f) => f.path),
            };
        });
    }
    results.push(['before the first sound (bodies)', `${kb(soundBytes.bytes)} (${kb(soundBytes.gzip)} gzip, ${kb(soundBytes.brotli)} brotli): ${soundBytes.files.join(' ')}`]);
    results.push(['first press to sound (synthesizer starts), median of 3', `${median(firstPress).toFixed(1)} ms (${firstPress.map((v) => v.toFixed(1)).join(', ')})`]);

    // A press as soon as the diagram shows, on a slow mobile network, served as it is and
    // compressed as most static hosts serve text and WebAssembly (the sound set is neither).
    const Slow = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };
    const devices = [
        { name: 'desktop', viewport: { width: 400, height: 300, deviceScaleFactor: 1 } },
        { name: 'phone 390 x 844 at 3', viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
    ];
    for (const { name, served } of [{ name: 'as it is', served: server }, { name: 'compressed', served: packed }]) {
        for (const device of devices) {
            const loads = [];
            for (let run = 0; run < Number(process.env.SLOW_RUNS ?? 3); ++run) {
                const context = await browser.createBrowserContext();
                const page = await context.newPage();
                await page.setViewport(device.viewport);
                await page.evaluateOnNewDocument(MarkFirstDiagram);
                await Tap(page);
                await page.evaluateOnNewDocument(() => {
                    if (navigator.serviceWorker)
                        navigator.serviceWorker.register = () => new Promise(() => {});
                });
                const session = await page.createCDPSession();
                await session.send('Network.enable');
                await session.send('Network.emulateNetworkConditions', Slow);
                await page.goto(served.url, { timeout: 120_000 });
                await waitForDiagram(page);
                if (device.viewport.hasTouch)
                    await page.tap(Play);
                else
                    await page.click(Play);
                const pressed = await page.evaluate(() => globalThis.__pressed);
                const { samples } = await RecordUntil(page, (samples) => Onset(samples, 1e-3) >= 0,
                                                      'the first sound', null, 180_000);
                const heard = await OutputTime(page, Onset(samples, 1e-3));
                const diagram = await page.evaluate(() => globalThis.__firstDiagram);
                const resources = await Resources(page);
                const before = resources.filter((r) => r.end > 0 && r.end <= heard);
                loads.push({ diagram, pressed, heard, bytes: before.reduce((sum, r) => sum + r.bytes, 0),
                             files: before.map((r) => r.path) });
                await context.close();
            }
            const mid = (key) => median(loads.map(key));
            results.push([`slow network (150 ms, 1.6 Mbit/s), ${name}, ${device.name}: press at load to first sound, median of ${loads.length}`,
                `${(mid((l) => l.heard - l.pressed) / 1000).toFixed(2)} s (${loads.map((l) => ((l.heard - l.pressed) / 1000).toFixed(2)).join(', ')}); ` +
                `first diagram ${(mid((l) => l.diagram) / 1000).toFixed(2)} s, pressed at ${(mid((l) => l.pressed) / 1000).toFixed(2)} s, ` +
                `sound at ${(mid((l) => l.heard) / 1000).toFixed(2)} s after navigation; ${kb(mid((l) => l.bytes))} transferred before it: ${loads[0].files.join(' ')}`]);
        }
    }

    if (process.env.SLOW_ONLY)
        throw new Done();

    // One page from here on, as a player uses it, in a browser of its own, so that its
    // renderers are this page's (and an idle spare one).
    const player = await launchBrowser();
    const [page] = await player.pages();
    await page.evaluateOnNewDocument(MarkFirstDiagram);
    await Tap(page);
    const session = await player.target().createCDPSession();
    const renderers = async () => (await session.send('SystemInfo.getProcessInfo')).processInfo;
    await page.goto(server.url);
    await waitForDiagram(page);
    await page.waitForFunction(() => HarmodexSound.SoundSetSettled());
    // Idle means after the start: the service worker has copied the site, the page is drawn.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await new Promise((r) => setTimeout(r, 2000));
    const cpu = async (seconds) => {
        const a = await renderers();
        await new Promise((r) => setTimeout(r, seconds * 1000));
        const b = await renderers();
        const byId = new Map(a.map((p) => [p.id, p]));
        return b.filter((p) => byId.has(p.id)).map((p) => ({
            type: p.type, id: p.id, share: (100 * (p.cpuTime - byId.get(p.id).cpuTime)) / seconds,
        }));
    };
    const rss = (id) => {
        try {
            return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${id}/status`, 'utf8'))[1]) * 1024;
        } catch {
            return NaN;
        }
    };
    const idleBefore = await cpu(idleSeconds);

    let { recorded, latency } = await PressAndHear(page, null);
    const running = [];
    for (let i = 0; i < 10; ++i) {
        ({ recorded, latency } = await PressAndHear(page, recorded));
        running.push(latency);
    }
    const sounding = await cpu(2);
    const resting = [];
    const state = () => page.evaluate(() => globalThis.__harmodexRecording.taps[0].context.state);
    for (let i = 0; i < 3; ++i) {
        await waitFor(async () => (await state()) === 'suspended', 'the context suspended');
        ({ recorded, latency } = await PressAndHear(page, recorded));
        resting.push(latency);
    }
    const latencies = await page.evaluate(() => {
        const context = globalThis.__harmodexRecording.taps[0].context;
        return [context.baseLatency, context.outputLatency].map((s) => (s * 1000).toFixed(1));
    });
    results.push(['the audio context\'s own latency (base, output), part of the figures below', `${latencies[0]} ms, ${latencies[1]} ms`]);
    results.push(['press to sound once loaded, context running, median', `${median(running).toFixed(1)} ms (${Math.min(...running).toFixed(1)}-${Math.max(...running).toFixed(1)}), 10 presses`]);
    results.push(['press to sound once loaded, context suspended, median', `${median(resting).toFixed(1)} ms (${resting.map((v) => v.toFixed(1)).join(', ')})`]);

    // Dropouts: presses in a row, each once the last one is heard.
    const start = recorded.samples.length;
    for (let i = 0; i < presses; ++i) {
        await page.click(Play);
        const heard = recorded.samples.length;
        recorded = await RecordUntil(page, (samples, rate) => samples.length > heard + rate / 4,
                                     'a quarter of a second more', recorded);
    }
    recorded = await RecordUntil(page, (samples, rate) => samples.length > recorded.samples.length + rate,
                                 'the last chord', recorded);
    const runsFound = SilentRuns(recorded.samples, 32, Onset(recorded.samples, 1e-3, start));
    results.push([`silent runs of 32 samples or more in ${presses} presses`, String(runsFound.length)]);

    await waitFor(async () => (await state()) === 'suspended', 'the context suspended');
    await new Promise((r) => setTimeout(r, 5000));
    const idleAfter = await cpu(idleSeconds);
    const show = (list) => list.map((p) => `${p.type} ${p.share.toFixed(2)} %`).join(', ');
    const renderer = (list) => list.filter((p) => p.type === 'renderer')
        .reduce((s, p) => s + p.share, 0);
    results.push(['renderer CPU idle before any Play', `${renderer(idleBefore).toFixed(2)} % of a core (${show(idleBefore)})`]);
    results.push(['renderer CPU while a chord sounds', `${renderer(sounding).toFixed(2)} % (${show(sounding)})`]);
    results.push(['renderer CPU idle, 5 s after the sound ended', `${renderer(idleAfter).toFixed(2)} % (${show(idleAfter)})`]);
    const memory = (await renderers()).filter((p) => p.type === 'renderer')
        .map((p) => rss(p.id)).filter((v) => v > 0);
    const metrics = await page.metrics();
    results.push(['renderer memory (RSS, largest renderer)', `${(Math.max(...memory) / 2 ** 20).toFixed(1)} MB; page's JS heap ${(metrics.JSHeapUsedSize / 2 ** 20).toFixed(1)} MB`]);
    await player.close();
} catch (error) {
    if (!(error instanceof Done))
        throw error;
} finally {
    await browser.close();
    await server.close();
    await packed.close();
}
for (const [what, figure] of results)
    console.log(`${what}: ${figure}`);
