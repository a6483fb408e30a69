// SPDX-License-Identifier: MIT
// The page's picture against the desktop's drawing of the same chord, from the module built of
// keyboard/ and chord/ (expected.cpp), which the test's server gives under /test/.

export async function loadExpected(page) {
    await page.addScriptTag({ url: '/test/expected.js' });
    await page.evaluate(async () => {
        window.expected = await ExpectedModule({ locateFile: (file) => `/test/${file}` });
    });
}

// The canvas's pixels (or, given a screenshot of the viewport as base64 PNG, the screen's where
// the canvas lies) against the desktop's picture of the chord at `scale`, the page's pixel ratio
// unless given: the first differing pixels, as [x, y, page's 0xRRGGBB, desktop's], and the
// sizes and names.
export function comparePicture(page, root, type, { scale, screenshot } = {}) {
    return page.evaluate(async (root, type, scale, screenshot) => {
        const canvas = document.querySelector('.form canvas');
        const pixels = expected._ExpectedPicture(root, type, scale ?? window.devicePixelRatio) >> 2;
        const width = expected._ExpectedWidth();
        const height = expected._ExpectedHeight();
        let source = canvas;
        let [left, top] = [0, 0];
        if (screenshot) {
            const blob = await (await fetch(`data:image/png;base64,${screenshot}`)).blob();
            const box = canvas.getBoundingClientRect();
            const ratio = window.devicePixelRatio;
            [left, top] = [Math.round(box.left * ratio), Math.round(box.top * ratio)];
            const [right, bottom] = [Math.round(box.right * ratio), Math.round(box.bottom * ratio)];
            source = { image: await createImageBitmap(blob), width: right - left, height: bottom - top };
        }
        const result = {
            size: [source.width, source.height], expectedSize: [width, height], differences: [],
            name: canvas.getAttribute('aria-label'),
            expectedName: expected.UTF8ToString(expected._ExpectedName(root, type)),
        };
        if (source.width !== width || source.height !== height)
            return result;
        // Read through a copy of the test's own, made for reading back, so that the reads leave
        // the page's console quiet.
        window.readBack ??= document.createElement('canvas');
        readBack.width = width;
        readBack.height = height;
        const copy = readBack.getContext('2d', { willReadFrequently: true });
        if (screenshot)
            copy.drawImage(source.image, left, top, width, height, 0, 0, width, height);
        else
            copy.drawImage(source, 0, 0);
        const shown = copy.getImageData(0, 0, width, height).data;
        const want = expected.HEAPU32;
        for (let i = 0; i < width * height && result.differences.length < 5; ++i) {
            const page = shown[4 * i] << 16 | shown[4 * i + 1] << 8 | shown[4 * i + 2];
            const desktop = want[pixels + i] & 0xFFFFFF;
            if (page !== desktop || shown[4 * i + 3] !== 255)
                result.differences.push([i % width, Math.floor(i / width), page.toString(16), desktop.toString(16)]);
        }
        return result;
    }, root, type, scale, screenshot);
}
