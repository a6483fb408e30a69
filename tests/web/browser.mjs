// SPDX-License-Identifier: MIT
// What the page's tests share: a static server for the site on a free localhost port (a secure
// context, as an AudioWorklet needs), the browser engine HARMODEX_BROWSER names (Debian's
// Chromium, the default, and Firefox ESR driven by puppeteer-core, or WebKit through its
// WebDriver), and waits for a condition with a generous deadline.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';
import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';
import { launchWebKit } from './webdriver.mjs';

export const Engine = process.env.HARMODEX_BROWSER || 'chromium';
if (!['chromium', 'firefox', 'webkit'].includes(Engine))
    throw new Error(`HARMODEX_BROWSER names no engine of ours: ${Engine}`);

// What a test needs that an engine's driver cannot do, and why; a case that needs it skips.
const lacking = {
    firefox: {
        composition: 'WebDriver BiDi sends no input-method composition',
        devtools: 'Firefox has no Chrome DevTools Protocol',
        accessibilityTree: 'puppeteer reads no accessibility tree over WebDriver BiDi',
        interceptedAnswer: 'puppeteer answers no intercepted request over WebDriver BiDi',
    },
    webkit: {
        composition: 'WebKitWebDriver sends no input-method composition',
        clipboard: 'WebKitWebDriver grants no clipboard permission',
        devtools: 'WebKit has no Chrome DevTools Protocol',
        accessibilityTree: 'WebKitWebDriver reads no accessibility tree',
        pixelRatio: 'WebKitWebDriver sets no device pixel ratio',
        earlyScript: 'WebKitWebDriver runs no script before the page\'s own',
        interception: 'WebKitWebDriver intercepts no request',
        interceptedAnswer: 'WebKitWebDriver intercepts no request',
    },
};

// Why this engine cannot do `what`, or undefined where it can.
export function lacks(what) {
    return lacking[Engine]?.[what];
}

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
// close()}: url ends in '/', requests lists what was served ({path, bytes}), in order. An
// answer waits for `hold(path)` to settle, where given. With `compress`, text and WebAssembly go
// out gzipped to a client that takes it, as most hosts do.
const compressible = new Set(['.html', '.js', '.mjs', '.css', '.json', '.webmanifest', '.wasm', '.svg']);
export async function startServer(roots, { hold, compress = false } = {}) {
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
        // Absolute when the browser asks through its proxy, this server.
        const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        await hold?.(path);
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

// The engine, headless or under the test's X server, speaking Japanese. Pages may sound without
// a press unless `gesture`; with `proxy` (a port of this machine) every address but localhost
// leads there, so that a test's server can stand in for other hosts. `args` are Chromium's own
// switches and `options` puppeteer's (a phone's emulation), for a test of Chromium alone.
export async function launchBrowser({ gesture = false, proxy, args = [], options = {} } = {}) {
    if (args.length && Engine !== 'chromium')
        throw new Error(`Chromium's switches for ${Engine}: ${args.join(' ')}`);
    // MiniBrowser keeps WebKit's own rule either way.
    if (Engine === 'webkit')
        return launchWebKit({ deadline: Deadline, proxy });
    if (Engine === 'firefox') {
        const prefs = { 'intl.accept_languages': 'ja' };
        if (!gesture)
            prefs['media.autoplay.default'] = 0;
        if (proxy)
            Object.assign(prefs, {
                'network.proxy.type': 1, 'network.proxy.http': '127.0.0.1', 'network.proxy.http_port': Number(proxy),
                'network.proxy.no_proxies_on': 'localhost, 127.0.0.1',
            });
        const browser = await puppeteer.launch({
            browser: 'firefox',
            executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
            headless: true,
            protocolTimeout: 4 * Deadline,
            extraPrefsFirefox: prefs,
        });
        browser.engine = Engine;
        return browser;
    }
    // Debian's package (CHROMIUM names another).
    const browser = await puppeteer.launch({
        ...options,
        executablePath: process.env.CHROMIUM ?? '/usr/lib/chromium/chromium',
        headless: true,
        protocolTimeout: 4 * Deadline,
        args: [
            '--no-sandbox',
            `--autoplay-policy=${gesture ? 'user-gesture-required' : 'no-user-gesture-required'}`,
            '--lang=ja',
            '--no-first-run',
            '--no-default-browser-check',
            ...(proxy ? [`--proxy-server=http://127.0.0.1:${proxy}`] : []),
            ...args,
        ],
    });
    browser.engine = Engine;
    return browser;
}

// The page a page opened in a new tab or window, once it shows `url`.
export async function waitForNewPage(browser, url) {
    if (browser.engine === 'webkit')
        return browser.waitForPage(url, Deadline);
    const target = await browser.waitForTarget((t) => t.url() === url, { timeout: Deadline });
    return target.page();
}

// How many tabs or windows the browser has open.
export async function openPages(browser) {
    if (browser.engine === 'webkit')
        return browser.windows();
    return (await browser.pages()).length;
}

// A new page at the device pixel ratio; `await page.consoleMessages()` gives what its console
// said ({type, text}), its uncaught errors as type 'pageerror'. Navigates when a URL is given and
// waits until the program has drawn its first diagram. `page.addInitScript(fn, ...args)` runs
// `fn` in every document the page loads: before the page's own scripts where the engine can
// (lacks('earlyScript') says where not), else as soon as it has loaded.
export async function openPage(browser, { url, deviceScaleFactor = 1, width = 400, height = 300 } = {}) {
    const page = await browser.newPage();
    page.setDefaultTimeout(Deadline);
    if (browser.engine !== 'webkit') {
        const messages = [];
        page.on('console', (message) => messages.push({ type: message.type(), text: message.text() }));
        page.on('pageerror', (error) => messages.push({ type: 'pageerror', text: String(error) }));
        page.messages = messages;
        page.consoleMessages = async () => messages;
        page.addInitScript = (fn, ...args) => page.evaluateOnNewDocument(fn, ...args);
    }
    await page.setViewport({ width, height, deviceScaleFactor });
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

// The console's errors and warnings, as the tests expect none: at once where puppeteer collects
// them (a test of Chromium alone may leave out the await), else from the page.
export function complaints(page) {
    const complaint = (m) => ['error', 'warn', 'warning', 'assert', 'pageerror'].includes(m.type);
    if (page.messages)
        return page.messages.filter(complaint);
    return page.consoleMessages().then((messages) => messages.filter(complaint));
}

// The built site served and one browser, for all the tests of a file: started before them and
// closed after them, as `session.server` and `session.browser`; with `helpers`, the tests'
// helpers under /test/ too.
export function siteAndBrowser({ helpers = false } = {}) {
    const session = {};
    before(async () => {
        const test = helpers ? { '/test/': process.env.HARMODEX_TEST_HELPERS } : {};
        session.server = await startServer({ '/': process.env.HARMODEX_SITE, ...test });
        session.browser = await launchBrowser();
    });
    after(async () => {
        await session.browser?.close();
        await session.server?.close();
    });
    return session;
}
