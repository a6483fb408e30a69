// SPDX-License-Identifier: MIT
// The site as an installable, offline program: after the first visit it opens and sounds with
// the server gone; the browser finds it installable; where there is no secure context the
// diagram and lists still work, Play is silent and the console says why, once.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { complaints, lacks, launchBrowser, openPage, startServer, waitForDiagram } from './browser.mjs';
import { InstallTap, RecordUntil } from './audio_tap.mjs';
import { Onset } from './signal.mjs';

const site = process.env.HARMODEX_SITE ?? fileURLToPath(new URL('../../build/web/site/', import.meta.url));
const Play = 'button::-p-text(MIDIで聞く)';
// js-synthesizer's FluidSynth, under the name the build took from its package.
const fluidSynth = readdirSync(site).find((name) => /^libfluidsynth-[\d.]+\.js$/.test(name));
const sounded = (samples, rate) => {
    const onset = Onset(samples, 1e-3);
    return onset >= 0 && samples.length >= onset + rate / 2;
};

// One browser for all (WebKit's driver may not start a second MiniBrowser beside the first),
// whose every address but localhost leads to a server of its own: the other host below.
let browser;
let elsewhereServer;
before(async () => {
    elsewhereServer = await startServer({ '/': site });
    browser = await launchBrowser({ proxy: new URL(elsewhereServer.url).port });
});
after(async () => {
    await browser?.close();
    await elsewhereServer?.close();
});

test('after the first visit the page draws and sounds with the server gone', async () => {
    const server = await startServer({ '/': site });
    const page = await openPage(browser);
    await InstallTap(page);
    try {
        await page.goto(server.url);
        await waitForDiagram(page);
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
        const files = await page.evaluate(async () => {
            const cache = await caches.open((await caches.keys()).find((n) => n.startsWith('harmodex-')));
            return (await cache.keys()).map((request) => new URL(request.url).pathname);
        });
        // FluidSynth's files as the page fetches them where the browser inflates gzip.
        for (const file of ['/', '/harmodex.wasm', '/TimGM6mb-piano.sf2', `/${fluidSynth}.gz`,
                           `/${fluidSynth.replace(/\.js$/, '.wasm')}.gz`])
            assert.ok(files.includes(file), `${file} is not kept for offline use`);
        assert.ok(!files.includes(`/${fluidSynth}`), 'FluidSynth\'s script is kept twice');
        await server.close();
        const served = server.requests.length;

        await page.reload();
        await waitForDiagram(page);
        await page.click(Play);
        await RecordUntil(page, sounded, 'the chord sounded offline');
        assert.equal(server.requests.length, served);
        assert.deepEqual(await complaints(page), []);
    } finally {
        await page.close();
        await server.close();
    }
});

test('the browser finds the page installable', async (t) => {
    if (lacks('devtools'))
        return t.skip(lacks('devtools'));
    const server = await startServer({ '/': site });
    const page = await openPage(browser, { url: server.url });
    try {
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
        const session = await page.createCDPSession();
        const { errors } = await session.send('Page.getAppManifest');
        assert.deepEqual(errors, []);
        const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
    } finally {
        await page.close();
        await server.close();
    }
});

test('the page can be installed: manifest, icons, service worker', async () => {
    const server = await startServer({ '/': site });
    const page = await openPage(browser, { url: server.url });
    try {
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
        const manifest = await page.evaluate(async () =>
            (await fetch(document.querySelector('link[rel=manifest]').href)).json());
        assert.equal(manifest.name, 'Harmodex');
        assert.equal(manifest.display, 'standalone');
        assert.match(manifest.description, /[\u3040-\u30ff\u4e00-\u9fff]/, 'the description is not Japanese');
        for (const size of [192, 512]) {
            const icon = manifest.icons.find((i) => i.sizes === `${size}x${size}`);
            assert.ok(icon, `no ${size} x ${size} icon`);
            const drawn = await page.evaluate(async (src) => {
                const image = await createImageBitmap(await (await fetch(src)).blob());
                return [image.width, image.height];
            }, icon.src);
            assert.deepEqual(drawn, [size, size]);
        }
        assert.deepEqual(await complaints(page), []);
    } finally {
        await page.close();
        await server.close();
    }
});

test('the sound set loads after the first diagram', async (t) => {
    if (lacks('earlyScript'))
        return t.skip(lacks('earlyScript'));
    const server = await startServer({ '/': site });
    const page = await openPage(browser);
    try {
        await page.addInitScript(() => {
            const put = CanvasRenderingContext2D.prototype.putImageData;
            CanvasRenderingContext2D.prototype.putImageData = function (...args) {
                globalThis.__firstDiagram ??= performance.now();
                return put.apply(this, args);
            };
        });
        await page.goto(server.url);
        await waitForDiagram(page);
        await page.waitForFunction(() => HarmodexSound.SoundSetSettled());
        const [drawn, asked] = await page.evaluate(() => [
            globalThis.__firstDiagram,
            performance.getEntriesByType('resource').find((e) => e.name.endsWith('.sf2')).startTime,
        ]);
        assert.ok(asked > drawn, `the sound set was asked for at ${asked} ms, the diagram drawn at ${drawn} ms`);
        assert.deepEqual(await complaints(page), []);
    } finally {
        await page.close();
        await server.close();
    }
});

test('the site lists the licences it carries', async () => {
    const server = await startServer({ '/': site });
    const page = await openPage(browser, { url: server.url });
    try {
        const licences = await page.evaluate(async () => {
            const page = new DOMParser().parseFromString(await (await fetch('licences.html')).text(), 'text/html');
            return Promise.all([...page.querySelectorAll('a[href^="licences/"]')].map(async (a) => {
                const response = await fetch(a.getAttribute('href'));
                return { href: a.getAttribute('href'), ok: response.ok, length: (await response.text()).length };
            }));
        });
        assert.deepEqual(licences.map((l) => l.href).sort(), [
            'licences/GPL-2.txt', 'licences/IPA-Font-License.txt', 'licences/LGPL-2.1.txt', 'licences/MIT.txt',
            'licences/emscripten.txt', 'licences/js-synthesizer.txt',
        ]);
        for (const licence of licences)
            assert.ok(licence.ok && licence.length > 500, `${licence.href} is missing or empty`);
        assert.equal(await page.$eval('link[rel=license]', (l) => new URL(l.href).pathname), '/licences.html');
        assert.deepEqual(await complaints(page), []);
    } finally {
        await page.close();
        await server.close();
    }
});

// Outside a secure context: from another host over plain http (the server behind the
// browser's proxy), and from a file.
const elsewhere = [
    { where: 'plain http elsewhere', url: () => `http://harmodex.test:${new URL(elsewhereServer.url).port}/`,
      says: /http:\/\/harmodex\.test:\d+ is not a secure context.*https:\/\/ or localhost/ },
    { where: 'a file', url: () => pathToFileURL(join(site, 'index.html')).href,
      says: /opened from a file.*https:\/\/ or localhost/ },
];
for (const { where, url, says } of elsewhere) {
    test(`from ${where} the diagram draws, Play is silent and one console line says why`, async (t) => {
        const page = await openPage(browser);
        try {
            await InstallTap(page);
            await page.goto(url());
            await waitForDiagram(page);
            await page.click(Play);
            await page.click(Play);
            assert.equal(await page.evaluate(() => globalThis.__harmodexRecording.contexts), 0);
            assert.equal(elsewhereServer.requests.filter((r) => r.path.endsWith('.sf2')).length, 0);
            // The line comes as the program starts.
            if (lacks('earlyScript'))
                return t.skip(lacks('earlyScript'));
            const messages = await page.consoleMessages();
            assert.equal(messages.length, 1, JSON.stringify(messages));
            assert.match(messages[0].text, says);
        } finally {
            await page.close();
        }
    });
}
