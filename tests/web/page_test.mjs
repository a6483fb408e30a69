// SPDX-License-Identifier: MIT
// The page as the user meets it: the form's layout and font, the pictures of all chords against
// the desktop's drawing at pixel ratios 1 and 2, the tab order, what a screen reader is told,
// and a quiet console.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { complaints, lacks, launchBrowser, openPage, startServer } from './browser.mjs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { field } from './lists.mjs';
import { comparePicture, loadExpected } from './pictures.mjs';

let server;
let browser;

before(async () => {
    server = await startServer({ '/': process.env.HARMODEX_SITE, '/test/': process.env.HARMODEX_TEST_HELPERS });
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
});

// Walks all chords with the arrow keys of the two lists, zigzagging through the chord types,
// and compares each picture as soon as it is shown.
async function checkAllPictures(deviceScaleFactor) {
    const page = await openPage(browser, { url: server.url, deviceScaleFactor });
    await loadExpected(page);
    const css = await page.$eval('.form canvas', (c) => [c.getBoundingClientRect().width, c.getBoundingClientRect().height]);
    assert.deepEqual(css, [246, 86], 'the picture takes 246 x 86 CSS pixels');
    assert.equal(await page.$eval('.form canvas', (c) => getComputedStyle(c).imageRendering), 'pixelated');
    const failures = [];
    const check = async (root, type) => {
        const result = await comparePicture(page, root, type);
        if (result.differences.length || String(result.size) !== String(result.expectedSize) || result.name !== result.expectedName)
            failures.push({ root, type, ...result });
    };
    await page.focus(field('root'));
    await page.focus(field('chord'));
    for (let root = 0; root < 12; ++root) {
        if (root > 0) {
            await page.focus(field('root'));
            await page.keyboard.press('ArrowDown');
            await page.focus(field('chord'));
        }
        const up = root % 2 === 1;
        for (let step = 0; step < 20; ++step) {
            if (root === 0 || step > 0)
                await page.keyboard.press(up ? 'ArrowUp' : 'ArrowDown');
            await check(root, up ? 19 - step : step);
        }
    }
    assert.deepEqual(failures.slice(0, 3), [], `${failures.length} of 240 pictures differ`);
    assert.deepEqual(await complaints(page), []);
    await page.close();
}

describe('pictures', () => {
    for (const ratio of [1, 2]) {
        test(`all chords at pixel ratio ${ratio} as the desktop draws them`, (t) => {
            if (ratio !== 1 && lacks('pixelRatio'))
                return t.skip(lacks('pixelRatio'));
            return checkAllPictures(ratio);
        });
    }
});

describe('form', () => {
    test('controls at their places in a 246 x 136 box, the window font, the page\'s own font from its style sheet', async () => {
        const page = await openPage(browser, { url: server.url });
        const layout = await page.evaluate(() => {
            const form = document.querySelector('.form').getBoundingClientRect();
            const place = (element) => {
                const box = element.getBoundingClientRect();
                return [box.left - form.left, box.top - form.top, box.width, box.height];
            };
            const style = getComputedStyle(document.querySelector('.form'));
            return {
                form: [form.width, form.height],
                image: place(document.querySelector('.form canvas')),
                lists: [...document.querySelectorAll('.combo')].map(place),
                buttons: Object.fromEntries([...document.querySelectorAll('.form button')].map((b) => [b.textContent, place(b)])),
                title: document.title,
                lang: document.documentElement.lang,
                family: style.fontFamily,
                size: style.fontSize,
            };
        });
        assert.deepEqual(layout.form, [246, 136]);
        assert.deepEqual(layout.image, [0, 0, 246, 86]);
        assert.deepEqual(layout.lists, [[0, 90, 116, 20], [120, 90, 126, 20]]);
        assert.deepEqual(layout.buttons, { 'WEB（サポート）': [120, 110, 126, 26], 'MIDIで聞く': [0, 110, 116, 26] });
        assert.equal(layout.title, 'Harmodex');
        assert.equal(layout.lang, 'ja');
        assert.equal(layout.size, '12px');
        const families = layout.family.split(',').map((f) => f.trim().replace(/^"|"$/g, ''));
        assert.equal(families[0], 'ＭＳ Ｐゴシック');
        for (const fallback of ['Hiragino Kaku Gothic ProN', 'Yu Gothic', 'Noto Sans CJK JP', 'IPAPGothic'])
            assert.ok(families.includes(fallback), `${fallback} among the fallbacks`);
        // The page's font, inside the style sheet, comes after the fonts of Windows and ahead of
        // a local IPA P Gothic.
        const faces = await page.evaluate(async () => {
            await document.fonts.ready;
            return [...document.fonts].map((f) => [f.family.replace(/^"|"$/g, ''), f.status]);
        });
        assert.equal(faces.length, 1);
        const [[pageFont, status]] = faces;
        assert.equal(status, 'loaded');
        assert.equal(families.indexOf(pageFont), families.indexOf('IPAPGothic') - 1, families.join(', '));
        assert.ok(families.indexOf(pageFont) > families.indexOf('Meiryo'));
        assert.deepEqual(server.requests.filter((r) => /\.(woff2?|ttf|otf)$/.test(r.path)), []);
        assert.deepEqual(await complaints(page), []);
        await page.close();
    });

    // Where IPA P Gothic is hinted fully by its own instructions (WebKitGTK on a desktop without
    // font settings), 聞 at 12 px is a blob: its strokes snap to whole pixels of pure black and
    // fill the spaces between them. Drawn from its outlines, its thin strokes are mostly grey,
    // and few of its pixels are near black.
    test('the play button\'s 聞 is drawn legibly, not filled', async () => {
        const page = await openPage(browser, { url: server.url });
        const box = await page.evaluate(async () => {
            await document.fonts.ready;
            const button = [...document.querySelectorAll('.form button')].find((b) => b.textContent === 'MIDIで聞く');
            const walker = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);
            let text;
            while ((text = walker.nextNode()) && !text.data.includes('聞'))
                ;
            const range = document.createRange();
            range.setStart(text, text.data.indexOf('聞'));
            range.setEnd(text, text.data.indexOf('聞') + 1);
            const { left, top, right, bottom } = range.getBoundingClientRect();
            return { left: Math.floor(left), top: Math.floor(top), right: Math.ceil(right), bottom: Math.ceil(bottom) };
        });
        const screenshot = Buffer.from(await page.screenshot()).toString('base64');
        const { dark, pixels } = await page.evaluate(async (box, screenshot) => {
            const blob = await (await fetch(`data:image/png;base64,${screenshot}`)).blob();
            const image = await createImageBitmap(blob);
            const [width, height] = [box.right - box.left, box.bottom - box.top];
            const copy = Object.assign(document.createElement('canvas'), { width, height })
                .getContext('2d', { willReadFrequently: true });
            copy.drawImage(image, box.left, box.top, width, height, 0, 0, width, height);
            const data = copy.getImageData(0, 0, width, height).data;
            let dark = 0;
            for (let i = 0; i < data.length; i += 4)
                dark += 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2] < 32;
            return { dark, pixels: width * height };
        }, box, screenshot);
        assert.ok(pixels >= 100, `聞's box is ${box.right - box.left} x ${box.bottom - box.top}`);
        assert.ok(dark <= pixels / 16, `${dark} of 聞's ${pixels} pixels are near black`);
        await page.close();
    });

    test('Tab and Shift+Tab walk the lists, then the web and play buttons', async () => {
        const page = await openPage(browser, { url: server.url });
        const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label') ?? document.activeElement.textContent);
        const forward = [];
        for (let i = 0; i < 4; ++i) {
            await page.keyboard.press('Tab');
            forward.push(await focused());
        }
        assert.deepEqual(forward, ['根音', 'コードの種類', 'WEB（サポート）', 'MIDIで聞く']);
        const backward = [];
        for (let i = 0; i < 3; ++i) {
            await page.keyboard.down('Shift');
            await page.keyboard.press('Tab');
            await page.keyboard.up('Shift');
            backward.push(await focused());
        }
        assert.deepEqual(backward, ['WEB（サポート）', 'コードの種類', '根音']);
        await page.close();
    });
});

describe('from a file', () => {
    test('the diagram and the lists work, with the program\'s code as a script', async () => {
        const page = await openPage(browser, { url: pathToFileURL(join(process.env.HARMODEX_SITE, 'index.html')).href });
        await page.focus(field('root'));
        await page.keyboard.press('ArrowDown');
        assert.match(await page.$eval('.form canvas', (c) => c.getAttribute('aria-label')), /^C♯\(D♭\) /);
        assert.deepEqual((await page.consoleMessages()).filter((m) => m.type === 'pageerror'), []);
        await page.close();
    });
});

describe('accessibility', () => {
    // The accessibility tree's nodes as Chromium gives them to screen readers.
    async function tree(page) {
        const nodes = [];
        const walk = (node) => {
            nodes.push({ role: node.role, name: node.name, description: node.description, value: node.value });
            node.children?.forEach(walk);
        };
        walk(await page.accessibility.snapshot({ interestingOnly: false }));
        return nodes;
    }
    const picture = (nodes) => nodes.find((n) => n.role === 'image');

    test('the desktop\'s names, and the picture\'s follow the selection', async (t) => {
        if (lacks('accessibilityTree'))
            return t.skip(lacks('accessibilityTree'));
        const page = await openPage(browser, { url: server.url });
        await loadExpected(page);
        // Chromium's accessible names collapse runs of spaces, the chord types' double space
        // included; the attributes keep them (see the pictures' test).
        const names = (root, type) => page.evaluate((root, type) => [
            expected.UTF8ToString(expected._ExpectedName(root, type)).replace(/ +/g, ' '),
            expected.UTF8ToString(expected._ExpectedDescription(root, type)).replace(/ +/g, ' '),
        ], root, type);
        let nodes = await tree(page);
        assert.deepEqual(nodes.filter((n) => n.role === 'combobox').map((n) => [n.name, n.value]),
            [['根音', 'C'], ['コードの種類', 'なし  （メジャー）']]);
        assert.deepEqual(nodes.filter((n) => n.role === 'button').map((n) => n.name),
            ['WEB（サポート）', 'MIDIで聞く']);
        const [name, description] = await names(0, 0);
        assert.deepEqual([picture(nodes).name, picture(nodes).description], [name, description]);
        // The picture is never focused: its changes are told through a live region as well.
        const told = () => page.$eval('[role=status]', (e) => e.textContent.replace(/ +/g, ' '));
        assert.equal(await told(), `${name}：${description}`);

        // A new root by the arrow key, a new chord type by typing.
        await page.keyboard.press('Tab');
        await page.keyboard.press('ArrowDown');
        await page.keyboard.press('Tab');
        await page.keyboard.type('m7');
        nodes = await tree(page);
        const [newName, newDescription] = await names(1, 5);
        assert.notEqual(newName, name);
        assert.deepEqual([picture(nodes).name, picture(nodes).description], [newName, newDescription]);
        assert.equal(await told(), `${newName}：${newDescription}`);
        assert.deepEqual(nodes.filter((n) => n.role === 'combobox').map((n) => n.value), ['C♯(D♭)', 'm7']);
        assert.deepEqual(await complaints(page), []);
        await page.close();
    });

    test('the open list is a listbox of options named as the list, the selected one marked', async (t) => {
        if (lacks('accessibilityTree'))
            return t.skip(lacks('accessibilityTree'));
        const page = await openPage(browser, { url: server.url });
        await page.keyboard.press('Tab');
        await page.keyboard.down('Alt');
        await page.keyboard.press('ArrowDown');
        await page.keyboard.up('Alt');
        const nodes = [];
        const walk = (node) => {
            nodes.push(node);
            node.children?.forEach(walk);
        };
        walk(await page.accessibility.snapshot({ interestingOnly: false }));
        const list = nodes.find((n) => n.role === 'listbox');
        assert.equal(list?.name, '根音');
        const options = list.children.filter((n) => n.role === 'option');
        assert.equal(options.length, 12);
        assert.deepEqual(options.filter((n) => n.selected).map((n) => n.name), ['C']);
        assert.equal(nodes.find((n) => n.role === 'combobox' && n.name === '根音').expanded, true);
        await page.close();
    });
});
