// SPDX-License-Identifier: MIT
// Keeps the whole site, the sound set included, so that the page opens and sounds offline
// after the first visit. The build fills in the files and a version made from their contents:
// a new build installs beside the old one and takes over once no page uses the old one, so a
// page never mixes files of two builds.
"use strict";

const Version = "@VERSION@";
// Of a file the site has gzipped too, the copy that sound.js fetches here.
const Inflates = typeof DecompressionStream === "function";
const Files = @FILES@.filter((file, _, all) => Inflates ? !all.includes(`${file}.gz`) : !file.endsWith(".gz"));
const CacheName = "harmodex-" + Version;

self.addEventListener("install", (event) => {
    // Revalidated rather than taken blindly from the browser's cache, which may hold an
    // older build; an unchanged file costs one short answer.
    event.waitUntil(caches.open(CacheName).then((cache) =>
        cache.addAll(Files.map((file) => new Request(file, { cache: "no-cache" })))));
});

self.addEventListener("activate", (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names
            .filter((name) => name.startsWith("harmodex-") && name !== CacheName)
            .map((name) => caches.delete(name))))
        .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
    if (event.request.method !== "GET")
        return;
    event.respondWith(caches.open(CacheName)
        .then((cache) => cache.match(event.request, { ignoreSearch: true }))
        .then((cached) => cached || fetch(event.request)));
});
