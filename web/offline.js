// SPDX-License-Identifier: MIT
// Registers the service worker that keeps the site for offline use. It starts once the sound
// set has arrived, so that it copies the sound set from the browser's cache rather than
// fetching it a second time alongside the page. Where there is no secure context, sound.js
// has said why there is neither sound nor offline use.
"use strict";

addEventListener("load", () => {
    if (!globalThis.isSecureContext || location.protocol === "file:" || !navigator.serviceWorker ||
        !globalThis.HarmodexSound)
        return;
    HarmodexSound.SoundSetSettled().then(() => navigator.serviceWorker.register("sw.js"))
        .catch((error) => console.error("Harmodex: no offline use:", String(error)));
});
