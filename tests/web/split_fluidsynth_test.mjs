// SPDX-License-Identifier: MIT
// The build's split of FluidSynth's script: the site's script and WebAssembly put together
// again are js-synthesizer's script exactly, their gzipped copies hold the same, and a script of another shape is refused, saying
// why, rather than split into a site that cannot sound.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync } from 'node:zlib';
import { Split } from '../../web/sound/split-fluidsynth.mjs';

const site = process.env.HARMODEX_SITE;
const name = readdirSync(site).find((file) => /^libfluidsynth-[\d.]+\.js$/.test(file));
const wasmName = name.replace(/\.js$/, '.wasm');
const original = readFileSync(fileURLToPath(new URL(`../../node_modules/js-synthesizer/externals/${name}`, import.meta.url)), 'utf8');
const prelude = readFileSync(fileURLToPath(new URL('../../web/sound/fluidsynth-prelude.js', import.meta.url)), 'utf8');
const Prefix = 'data:application/octet-stream;base64,';

test('the site\'s script and WebAssembly are the original, split', () => {
    const script = readFileSync(join(site, name), 'utf8');
    const wasm = readFileSync(join(site, wasmName));
    for (const file of [name, wasmName])
        assert.ok(gunzipSync(readFileSync(join(site, `${file}.gz`))).equals(readFileSync(join(site, file))), `${file}.gz`);
    assert.ok(script.startsWith(prelude));
    assert.ok(!script.includes(`${Prefix}AGFzbQ`), 'the script still carries WebAssembly');
    const named = `var f=${JSON.stringify(wasmName)};return f`;
    assert.equal(script.split(named).length, 2);
    assert.equal(script.slice(prelude.length).replace(named, `var f="${Prefix}${wasm.toString('base64')}";return f`),
                 original);
});

test('a script of another shape is refused, saying why', () => {
    const embedded = /"data:application\/octet-stream;base64,AGFzbQ[^"]*"/;
    const binary = original.match(embedded)[0];
    const rows = [
        { what: 'no Module taken from before', script: original.replace('var Module=typeof Module!="undefined"?Module:{};', 'var Module={};'),
          says: /does not begin by taking a Module/ },
        { what: 'no instantiateWasm hook', script: original.replaceAll('Module["instantiateWasm"]', 'Module["instantiate"]'),
          says: /no single Module.instantiateWasm hook/ },
        { what: 'the WebAssembly as a file', script: original.replace(embedded, '"libfluidsynth.wasm"'), says: /0 embedded WebAssembly binaries/ },
        { what: 'two binaries', script: original.replace(embedded, `${binary};return f}function findWasmBinary(){var f=${binary}`),
          says: /2 embedded WebAssembly binaries/ },
        { what: 'data that is no WebAssembly', script: original.replace(embedded, `"${Prefix}${Buffer.from('not a module').toString('base64')}"`),
          says: /no WebAssembly module/ },
        { what: 'other base64 data too', script: `${original}var other="${Prefix}AAAA";`, says: /other base64 data/ },
    ];
    for (const { what, script, says } of rows)
        assert.throws(() => Split(script, prelude, wasmName), says, what);
});
