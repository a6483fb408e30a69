// SPDX-License-Identifier: MIT
// Writes the site's service worker from its template: the list of the site's files and a
// version made from their names and contents.
// Usage: node make-service-worker.mjs <template> <site folder>
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";

const [template, site] = process.argv.slice(2);
const output = join(site, "sw.js");

function* Walk(folder) {
    for (const entry of readdirSync(folder, { withFileTypes: true }).sort((a, b) =>
             a.name < b.name ? -1 : a.name > b.name ? 1 : 0)) {
        const path = join(folder, entry.name);
        if (entry.isDirectory())
            yield* Walk(path);
        else
            yield path;
    }
}

// Source maps are for the browser's developer tools only; the program's WebAssembly as a
// script is for pages opened from a file, where no service worker runs.
const files = [...Walk(site)].filter((path) => path !== output && !path.endsWith(".map") &&
                                               !path.endsWith(".file.js"));
const hash = createHash("sha256");
for (const path of files)
    hash.update(relative(site, path)).update("\0").update(readFileSync(path)).update("\0");
const names = ["./", ...files.map((path) => relative(site, path).split("\\").join("/"))];
writeFileSync(output, readFileSync(template, "utf8")
                          .replace("@VERSION@", hash.digest("hex").slice(0, 16))
                          .replace("@FILES@", JSON.stringify(names, null, 4)));
