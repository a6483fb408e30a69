// SPDX-License-Identifier: MIT
// WebKit for the page's tests: WebKitWebDriver with its MiniBrowser, driven over classic
// WebDriver (HTTP and JSON), wrapped in the few calls of puppeteer's Browser and Page that the
// tests use, so that a test reads the same in every engine. WebKit's driver has no WebDriver
// BiDi: scripts meant to run before the page's own run right after each load instead, the
// console hook among them.
import { spawn } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';

const MiniBrowser = process.env.MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const Element = 'element-6066-11e4-a52e-4f735466cecf';

// WebDriver's code points for the keys puppeteer names.
const keyValues = {
    Enter: '\uE007', Tab: '\uE004', Escape: '\uE00C', Backspace: '\uE003', Delete: '\uE017',
    Home: '\uE011', End: '\uE010', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
    ArrowDown: '\uE015', PageUp: '\uE00E', PageDown: '\uE00F', F4: '\uE034', Shift: '\uE008',
    Control: '\uE009', Alt: '\uE00A', Space: ' ', KeyA: 'a', KeyV: 'v',
};
const keyValue = (key) => keyValues[key] ?? key;

async function freePort() {
    const server = createServer();
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    await new Promise((resolve) => server.close(resolve));
    return port;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// In the page: the first element a selector names, with puppeteer's "::-p-text(words)" at its
// end for the first one whose text holds the words.
const Find = `function find(selector) {
    const text = /^(.*)::-p-text\\((.*)\\)$/.exec(selector);
    if (!text)
        return document.querySelector(selector);
    return [...document.querySelectorAll(text[1] || '*')].find((e) => e.textContent.includes(text[2])) ?? null;
}`;

// In the page: keeps what its console is told, and its uncaught errors, as {type, text}.
function HookConsole() {
    if (globalThis.__harmodexConsole)
        return;
    const messages = (globalThis.__harmodexConsole = []);
    const text = (args) => args.map((a) => (a instanceof Error ? a.stack || String(a) : String(a))).join(' ');
    for (const type of ['log', 'info', 'debug', 'warn', 'error', 'assert']) {
        const original = console[type];
        console[type] = function (...args) {
            if (type !== 'assert')
                messages.push({ type, text: text(args) });
            else if (!args[0])
                messages.push({ type, text: text(args.slice(1)) });
            return original.apply(this, args);
        };
    }
    addEventListener('error', (event) => messages.push({ type: 'pageerror', text: String(event.error ?? event.message) }));
    addEventListener('unhandledrejection', (event) => messages.push({ type: 'pageerror', text: String(event.reason) }));
}

class Session {
    constructor(base, id, deadline) {
        this.base = `${base}/session/${id}`;
        this.deadline = deadline;
        this.window = null;
    }

    // Commands go to the current window: a page's make it current first.
    async use(handle) {
        if (handle && handle !== this.window) {
            await this.send('POST', '/window', { handle });
            this.window = handle;
        }
    }

    async send(method, path, body) {
        const response = await fetch(`${this.base}${path}`, {
            method,
            headers: { 'Content-Type': 'application/json; charset=utf-8' },
            body: body === undefined ? undefined : JSON.stringify(body),
            signal: AbortSignal.timeout(4 * this.deadline),
        });
        const answer = await response.json();
        if (!response.ok)
            throw new Error(`WebDriver ${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
        return answer.value;
    }

    // Runs `fn(...args)` in the page and resolves to its (awaited) result.
    async evaluate(fn, ...args) {
        const script = `const done = arguments[arguments.length - 1];
            Promise.resolve().then(() => (${fn}).apply(null, Array.from(arguments).slice(0, -1)))
                .then((value) => done(value === undefined ? { undefined: true } : { value }),
                      (error) => done({ error: String(error && error.stack || error) }));`;
        const result = await this.send('POST', '/execute/async', { script, args });
        if ('error' in result)
            throw new Error(`in the page: ${result.error}`);
        return result.undefined ? undefined : result.value;
    }

    actions(actions) {
        return this.send('POST', '/actions', { actions });
    }
}

class Keyboard {
    constructor(page) { this.page = page; }
    keys(actions) {
        return this.page.actions([{ type: 'key', id: 'keyboard', actions }]);
    }
    down(key) { return this.keys([{ type: 'keyDown', value: keyValue(key) }]); }
    up(key) { return this.keys([{ type: 'keyUp', value: keyValue(key) }]); }
    press(key) {
        return this.keys([{ type: 'keyDown', value: keyValue(key) }, { type: 'keyUp', value: keyValue(key) }]);
    }
    async type(text) {
        for (const character of text)
            await this.press(character);
    }
}

class Mouse {
    constructor(page) {
        this.page = page;
        this.x = 0;
        this.y = 0;
    }
    pointer(actions) {
        return this.page.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }]);
    }
    move(x, y) {
        this.x = Math.round(x);
        this.y = Math.round(y);
        return this.pointer([{ type: 'pointerMove', x: this.x, y: this.y, origin: 'viewport', duration: 0 }]);
    }
    async click(x, y, { count = 1 } = {}) {
        const presses = [];
        for (let i = 0; i < count; ++i)
            presses.push({ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 });
        this.x = Math.round(x);
        this.y = Math.round(y);
        await this.pointer([{ type: 'pointerMove', x: this.x, y: this.y, origin: 'viewport', duration: 0 }, ...presses]);
    }
    // WebKitWebDriver hands the page the difference between a scroll's delta and the last
    // one's: each scroll is given as the sum of all so far.
    wheel({ deltaX = 0, deltaY = 0 } = {}) {
        this.scrolledX = (this.scrolledX ?? 0) + deltaX;
        this.scrolledY = (this.scrolledY ?? 0) + deltaY;
        return this.page.actions([{
            type: 'wheel', id: 'wheel',
            actions: [{
                type: 'scroll', x: this.x, y: this.y, deltaX: this.scrolledX, deltaY: this.scrolledY,
                origin: 'viewport', duration: 0,
            }],
        }]);
    }
}

// The one window of a session, with the calls of puppeteer's Page that the tests make.
class Page {
    constructor(browser, session, handle) {
        this.browser = browser;
        this.session = session;
        this.handle = handle;
        this.keyboard = new Keyboard(this);
        this.mouse = new Mouse(this);
        this.afterLoad = [];
        this.timeout = session.deadline;
    }

    async send(method, path, body) {
        await this.session.use(this.handle);
        return this.session.send(method, path, body);
    }

    async actions(actions) {
        await this.session.use(this.handle);
        return this.session.actions(actions);
    }

    setDefaultTimeout(timeout) { this.timeout = timeout; }

    // What the console of the page's document was told since it loaded (without BiDi nothing
    // from before, and nothing the browser itself says).
    async consoleMessages() {
        return (await this.evaluate(() => globalThis.__harmodexConsole ?? [])) ?? [];
    }

    // The viewport's size in CSS pixels; WebKit's driver sets no pixel ratio but the screen's.
    async setViewport({ width, height, deviceScaleFactor = 1 }) {
        if (deviceScaleFactor !== 1)
            throw new Error(`WebKitWebDriver cannot set a device pixel ratio of ${deviceScaleFactor}`);
        const [outerWidth, outerHeight, innerWidth, innerHeight] = await this.evaluate(() =>
            [outerWidth, outerHeight, innerWidth, innerHeight]);
        await this.send('POST', '/window/rect', {
            width: width + outerWidth - innerWidth, height: height + outerHeight - innerHeight,
        });
    }

    async load() {
        await this.waitForFunction(() => document.readyState === 'complete');
        await this.evaluate(HookConsole);
        for (const [fn, args] of this.afterLoad)
            await this.evaluate(fn, ...args);
    }

    async goto(url) {
        await this.send('POST', '/url', { url });
        await this.load();
    }

    async reload() {
        await this.send('POST', '/refresh', {});
        await this.load();
    }

    url() { return this.send('GET', '/url'); }

    // Without pre-load scripts: after every load, before anything else the test does.
    async addInitScript(fn, ...args) {
        this.afterLoad.push([fn, args]);
    }

    async evaluate(fn, ...args) {
        await this.session.use(this.handle);
        return this.session.evaluate(fn, ...args);
    }

    $eval(selector, fn, ...args) {
        return this.evaluate(`function (selector, ...args) {
            ${Find}
            const element = find(selector);
            if (!element) throw new Error('no element matches ' + selector);
            return (${fn})(element, ...args);
        }`, selector, ...args);
    }

    // In the page: `fn(element, ...args)` of the element the selector names, or null.
    withElement(selector, fn, ...args) {
        return this.evaluate(`function (selector, ...args) {
            ${Find}
            const element = find(selector);
            return element ? (${fn})(element, ...args) : null;
        }`, selector, ...args);
    }

    async $(selector) {
        if (!await this.withElement(selector, () => true))
            return null;
        return {
            boundingBox: () => this.withElement(selector, (element) => {
                const box = element.getBoundingClientRect();
                return { x: box.x, y: box.y, width: box.width, height: box.height };
            }),
        };
    }

    async waitForFunction(fn, { timeout = this.timeout } = {}, ...args) {
        const end = Date.now() + timeout;
        for (;;) {
            const value = await this.evaluate(fn, ...args).catch(() => null);
            if (value)
                return value;
            if (Date.now() > end)
                throw new Error(`gave up waiting for ${String(fn).slice(0, 200)}`);
            await sleep(50);
        }
    }

    async waitFor(selector, fn, what, timeout = this.timeout) {
        const end = Date.now() + timeout;
        for (;;) {
            const value = await this.withElement(selector, fn).catch(() => null);
            if (value)
                return value;
            if (Date.now() > end)
                throw new Error(`gave up waiting for ${what} ${selector}`);
            await sleep(50);
        }
    }

    waitForSelector(selector, { timeout } = {}) {
        return this.waitFor(selector, () => true, 'an element', timeout);
    }

    centre(selector) {
        return this.waitFor(selector, (element) => {
            element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
            const rect = element.getBoundingClientRect();
            return rect.width > 0 ? { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 } : null;
        }, 'a visible element');
    }

    async click(selector, options) {
        const { x, y } = await this.centre(selector);
        await this.mouse.click(x, y, options);
    }

    async hover(selector) {
        const { x, y } = await this.centre(selector);
        await this.mouse.move(x, y);
    }

    focus(selector) {
        return this.waitFor(selector, (element) => { element.focus(); return true; }, 'an element to focus');
    }

    async addScriptTag({ url }) {
        await this.evaluate((src) => new Promise((resolve, reject) => {
            const script = document.createElement('script');
            script.src = src;
            script.onload = resolve;
            script.onerror = () => reject(new Error(`${src} did not load`));
            document.head.append(script);
        }), url);
    }

    async screenshot({ path } = {}) {
        const png = Buffer.from(await this.send('GET', '/screenshot'), 'base64');
        if (path)
            await writeFile(path, png);
        return png;
    }

    // The window stays, for the next page; what it showed goes.
    async close() {
        this.afterLoad = [];
        await this.send('POST', '/url', { url: 'about:blank' }).catch(() => {});
    }
}

// WebKitWebDriver on a free port, with a session of a new MiniBrowser: {base, sessionId, end,
// exited}, end(signal) ending the two.
async function startDriver({ deadline, proxy, display }) {
    const port = await freePort();
    // A process group of its own, with the MiniBrowser it starts: ended as one, also when the
    // test ends early.
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=local'], {
        stdio: ['ignore', 'ignore', 'pipe'],
        env: { ...process.env, DISPLAY: display },
        detached: true,
    });
    // Only while the driver lives: its group's number is free for another once it is gone.
    const end = (signal = 'SIGTERM') => {
        if (driver.exitCode !== null || driver.signalCode !== null)
            return;
        try {
            process.kill(-driver.pid, signal);
        } catch {
            // already gone
        }
    };
    process.once('exit', () => end('SIGKILL'));
    process.once('SIGTERM', () => process.exit(143));
    let log = '';
    driver.stderr.setEncoding('utf8').on('data', (chunk) => { log = (log + chunk).slice(-4000); });
    const exited = new Promise((resolve) => driver.once('exit', resolve));
    const base = `http://127.0.0.1:${port}`;
    const until = Date.now() + deadline;
    for (;;) {
        const ready = await fetch(`${base}/status`).then((r) => r.json()).then((s) => s.value.ready, () => false);
        if (ready)
            break;
        if (Date.now() > until || driver.exitCode !== null) {
            end();
            throw new Error(`WebKitWebDriver did not start: ${log}`);
        }
        await sleep(50);
    }
    const capabilities = {
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': {
            binary: MiniBrowser,
            args: ['--automation'],
        },
    };
    if (proxy)
        capabilities.proxy = { proxyType: 'manual', httpProxy: `127.0.0.1:${proxy}`, noProxy: ['localhost', '127.0.0.1'] };
    try {
        const response = await fetch(`${base}/session`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
            signal: AbortSignal.timeout(deadline),
        });
        const answer = await response.json();
        if (!response.ok)
            throw new Error(`${answer.value?.error}: ${answer.value?.message}`);
        return { base, sessionId: answer.value.sessionId, end, exited };
    } catch (error) {
        end();
        throw new Error(`no WebKit session: ${error.message}; ${log}`);
    }
}

// One MiniBrowser, its driver, and one session, whose one window every page of the test file
// takes in turn. `proxy` is a port on this machine that every address but localhost's goes to.
export async function launchWebKit({ deadline, proxy, display = process.env.DISPLAY }) {
    if (!display)
        throw new Error('WebKit needs an X server: DISPLAY is not set');
    // Now and then the driver starts no MiniBrowser and waits for it for good: start again.
    let started;
    for (let attempt = 1; !started; ++attempt) {
        try {
            started = await startDriver({ deadline, proxy, display });
        } catch (error) {
            if (attempt === 3)
                throw error;
            console.error(`# WebKit, attempt ${attempt}: ${error.message}`);
        }
    }
    const { base, sessionId, end, exited } = started;
    const session = new Session(base, sessionId, deadline);
    await session.send('POST', '/timeouts', { script: 4 * deadline, pageLoad: 4 * deadline });
    const window = await session.send('GET', '/window');
    session.window = window;
    const browser = {
        engine: 'webkit',
        session,
        page: null,
        async newPage() {
            browser.page = new Page(browser, session, window);
            return browser.page;
        },
        // The window a page opened, once it shows `url`.
        async waitForPage(url, timeout = deadline) {
            const end = Date.now() + timeout;
            for (;;) {
                for (const handle of await session.send('GET', '/window/handles')) {
                    if (handle === window)
                        continue;
                    const tab = new Page(browser, session, handle);
                    if (await tab.url() === url)
                        return tab;
                }
                if (Date.now() > end)
                    throw new Error(`no window showed ${url}`);
                await sleep(100);
            }
        },
        async windows() {
            return (await session.send('GET', '/window/handles')).length;
        },
        async close() {
            await session.send('DELETE', '').catch(() => {});
            end();
            await Promise.race([exited, sleep(5000)]);
            end('SIGKILL');
        },
    };
    return browser;
}
