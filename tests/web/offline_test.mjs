// SPDX-License-Identifier: MIT
// The site as an installable, offline program: after the first visit it opens and sounds with
// the server gone; the browser finds it installable; where there is no secure context the
// diagram and lists still work, Play is silent and the console says why, once.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { complaints, launchBrowser, openPage, startServer, waitForDiagram } from './browser.mjs';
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

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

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
        for (const file of ['/', '/harmodex.wasm', '/TimGM6mb-piano.sf2', `/${fluidSynth}`])
            assert.ok(files.includes(file), `${file} is not kept for offline use`);
        await server.close();
        const served = server.requests.length;

        await page.reload();
        await waitForDiagram(page);
        await page.click(Play);
        await RecordUntil(page, sounded, 'the chord sounded offline');
        assert.equal(server.requests.length, served);
        assert.deepEqual(complaints(page), []);
    } finally {
        await page.close();
        await server.close();
    }
});

test('the browser can install the page: manifest, icons, service worker', async () => {
    const server = await startServer({ '/': site });
    const page = await openPage(browser, { url: server.url });
    try {
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
        const session = await page.createCDPSession();
        const { errors } = await session.send('Page.getAppManifest');
        assert.deepEqual(errors, []);
        const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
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
        assert.deepEqual(complaints(page), []);
    } finally {
        await page.close();
        await server.close();
    }
});

test('the sound set loads after the first diagram, and the site lists the licences it carries', async () => {
    const server = await startServer({ '/': site });
    const page = await openPage(browser);
    try {
        await page.evaluateOnNewDocument(() => {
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

        const licences = await page.evaluate(async () => {
            const page = new DOMParser().parseFromString(await (await fetch('licences.html')).text(), 'text/html');
            return Promise.all([...page.querySelectorAll('a[href^="licences/"]')].map(async (a) => {
                const response = await fetch(a.getAttribute('href'));
                return { href: a.getAttribute('href'), ok: response.ok, length: (await response.text()).length };
            }));
        });
        assert.deepEqual(licences.map((l) => l.href).sort(), [
            'licences/GPL-2.txt', 'licences/LGPL-2.1.txt', 'licences/MIT.txt', 'licences/emscripten.txt',
            'licences/js-synthesizer.txt',
        ]);
        for (const licence of licences)
            assert.ok(licence.ok && licence.length > 500, `${licence.href} is missing or empty`);
        assert.equal(await page.$eval('link[rel=license]', (l) => new URL(l.href).pathname), '/licences.html');
        assert.deepEqual(complaints(page), []);
    } finally {
        await page.close();
        await server.close();
    }
});

// Outside a secure context: from another host over plain http, and from a file.
const elsewhere = [
    { where: 'plain http elsewhere', url: (server) => `http://harmodex.test:${new URL(server.url).port}/`,
      says: /http:\/\/harmodex\.test:\d+ is not a secure context.*https:\/\/ or localhost/ },
    { where: 'a file', url: () => pathToFileURL(join(site, 'index.html')).href,
      says: /opened from a file.*https:\/\/ or localhost/ },
];
for (const { where, url, says } of elsewhere) {
    test(`from ${where} the diagram draws, Play is silent and one console line says why`, async () => {
        const server = await startServer({ '/': site });
        const remote = await launchBrowser(['--host-resolver-rules=MAP harmodex.test 127.0.0.1']);
        try {
            const page = await openPage(remote);
            await InstallTap(page);
            await page.goto(url(server));
            await waitForDiagram(page);
            await page.click(Play);
            await page.click(Play);
            assert.equal(await page.evaluate(() => globalThis.__harmodexRecording.contexts), 0);
            assert.equal(server.requests.filter((r) => r.path.endsWith('.sf2')).length, 0);
            assert.equal(page.messages.length, 1, JSON.stringify(page.messages));
            assert.match(page.messages[0].text, says);
        } finally {
            await remote.close();
            await server.close();
        }
    });
}
