// SPDX-License-Identifier: MIT
// What the page's tests share: a static server for the site on a free localhost port (a secure
// context, as an AudioWorklet needs), headless Chromium from Debian driven by puppeteer-core,
// and waits for a condition with a generous deadline.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

// CI may run the whole suite in parallel on two cores: deadlines are long, and a test waits
// for what it needs, never for a time alone.
export const Deadline = 60_000;

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.json': 'application/json',
    '.webmanifest': 'application/manifest+json',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.sf2': 'application/octet-stream',
    '.sf3': 'application/octet-stream',
};

// Serves folders under URL prefixes, e.g. {'/': site, '/test/': helpers}; the longest prefix
// wins, and a prefix may name several folders, looked up in turn. Resolves to {url, requests,
// close()}: url ends in '/', requests lists what was served ({path, bytes}), in order. With
// `compress`, text and WebAssembly go out gzipped to a client that takes it, as most hosts do.
const compressible = new Set(['.html', '.js', '.mjs', '.css', '.json', '.webmanifest', '.wasm', '.svg']);
export async function startServer(roots, { compress = false } = {}) {
    const prefixes = Object.keys(roots).sort((a, b) => b.length - a.length);
    const requests = [];
    const lookUp = async (path) => {
        const prefix = prefixes.find((p) => path.startsWith(p));
        if (prefix === undefined)
            return null;
        for (const folder of [roots[prefix]].flat()) {
            let file = normalize(join(folder, path.slice(prefix.length)));
            if (!file.startsWith(normalize(folder)))
                continue;
            try {
                if ((await stat(file)).isDirectory())
                    file = join(file, 'index.html');
                return { file, body: await readFile(file) };
            } catch {
                // on to the next folder
            }
        }
        return null;
    };
    const server = createServer(async (request, response) => {
        const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        const found = await lookUp(path);
        if (!found) {
            requests.push({ path, bytes: 0, missing: true });
            response.writeHead(404, { 'Content-Type': 'text/plain' });
            response.end('not found');
            return;
        }
        const gzip = compress && compressible.has(extname(found.file)) &&
                     /\bgzip\b/.test(request.headers['accept-encoding'] ?? '');
        const body = gzip ? gzipSync(found.body, { level: 9 }) : found.body;
        requests.push({ path, bytes: body.length });
        response.writeHead(200, {
            'Content-Type': types[extname(found.file)] ?? 'application/octet-stream',
            'Content-Length': body.length,
            'Cache-Control': 'no-cache',
            ...(gzip ? { 'Content-Encoding': 'gzip' } : {}),
        });
        response.end(request.method === 'HEAD' ? undefined : body);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    return {
        url: `http://localhost:${port}/`,
        requests,
        close: () => new Promise((resolve) => {
            server.closeAllConnections();
            server.close(resolve);
        }),
    };
}

// Headless Chromium, the Debian package's (CHROMIUM names another), sounding without a gesture.
// `options` go to puppeteer's launch as they are.
export async function launchBrowser(extraArgs = [], options = {}) {
    return puppeteer.launch({
        ...options,
        executablePath: process.env.CHROMIUM ?? '/usr/lib/chromium/chromium',
        headless: true,
        protocolTimeout: 4 * Deadline,
        args: [
            '--no-sandbox',
            '--autoplay-policy=no-user-gesture-required',
            '--lang=ja',
            '--no-first-run',
            '--no-default-browser-check',
            ...extraArgs,
        ],
    });
}

// A new page at the device pixel ratio, with what its console says collected in `messages`
// ({type, text}) and its uncaught errors as type 'pageerror'. Navigates when a URL is given and
// waits until the program has drawn its first diagram.
export async function openPage(browser, { url, deviceScaleFactor = 1, width = 400, height = 300 } = {}) {
    const page = await browser.newPage();
    page.setDefaultTimeout(Deadline);
    const messages = [];
    page.on('console', (message) => messages.push({ type: message.type(), text: message.text() }));
    page.on('pageerror', (error) => messages.push({ type: 'pageerror', text: String(error) }));
    await page.setViewport({ width, height, deviceScaleFactor });
    page.messages = messages;
    if (url) {
        await page.goto(url);
        await waitForDiagram(page);
    }
    return page;
}

// Waits until the page shows the form with the diagram drawn and named.
export async function waitForDiagram(page) {
    await page.waitForFunction(() => {
        const form = document.querySelector('.form');
        const image = document.querySelector('.form canvas');
        return form && !form.hidden && image && image.width > 0 && image.getAttribute('aria-label');
    }, { timeout: Deadline });
}

// Polls `condition` (async, truthy when met) until it holds; fails with `what` at the deadline.
export async function waitFor(condition, what, timeout = Deadline) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await condition();
        if (value)
            return value;
        if (Date.now() > end)
            throw new Error(`gave up waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// The console's errors and warnings, as the tests expect none.
export function complaints(page) {
    return page.messages.filter((m) => ['error', 'warn', 'warning', 'assert', 'pageerror'].includes(m.type));
}
