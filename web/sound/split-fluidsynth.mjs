// SPDX-License-Identifier: MIT
// Splits js-synthesizer's FluidSynth script into the script without its WebAssembly, which it
// carries as a base64 data: URI, and the WebAssembly as a file of its own: the bytes are a
// quarter fewer than their base64, and compress no worse. The prelude, put first, makes the
// script wait for the bytes (see fluidsynth-prelude.js). Both are written gzipped too, for
// browsers that inflate them themselves where a host serves them uncompressed. Fails with a
// reason where the script is not of the shape this expects, rather than write a site that
// cannot sound.
// Usage: node split-fluidsynth.mjs <script> <prelude> <script out> <wasm out>
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';
import { constants, gzipSync } from 'node:zlib';

// The parts of Emscripten's output that the split relies on.
const Start = 'var Module=typeof Module!="undefined"?Module:{};';
const Hook = 'if(Module["instantiateWasm"]){try{return Module["instantiateWasm"](info,receiveInstance)';
const Embedded = /function findWasmBinary\(\)\{var f="data:application\/octet-stream;base64,([A-Za-z0-9+/]*={0,2})";return f\}/g;

function Count(text, part) {
    return text.split(part).length - 1;
}

// The script without its WebAssembly and the WebAssembly's bytes; throws where the shape differs.
export function Split(script, prelude, wasmName) {
    if (!script.startsWith(Start))
        throw new Error('it does not begin by taking a Module object from before it');
    if (Count(script, Hook) !== 1)
        throw new Error('it has no single Module.instantiateWasm hook');
    const found = [...script.matchAll(Embedded)];
    if (found.length !== 1)
        throw new Error(`it has ${found.length} embedded WebAssembly binaries, not one`);
    const [whole, base64] = found[0];
    const bytes = Buffer.from(base64, 'base64');
    if (bytes.toString('base64') !== base64)
        throw new Error('its embedded WebAssembly is not plain base64');
    if (bytes.length < 8 || bytes.readUInt32BE(0) !== 0x0061736d || bytes.readUInt32LE(4) !== 1)
        throw new Error('its embedded data is no WebAssembly module of version 1');
    if (Count(script, 'data:application/octet-stream;base64,') !== 2) // the prefix's own constant, and the binary
        throw new Error('it carries other base64 data than the WebAssembly');
    const named = `function findWasmBinary(){var f=${JSON.stringify(wasmName)};return f}`;
    return { script: prelude + script.replace(whole, () => named), wasm: bytes };
}

if (process.argv[1] && basename(process.argv[1]) === 'split-fluidsynth.mjs') {
    const [input, preludeFile, scriptOut, wasmOut] = process.argv.slice(2);
    try {
        const { script, wasm } = Split(readFileSync(input, 'utf8'), readFileSync(preludeFile, 'utf8'),
                                       basename(wasmOut));
        for (const [file, bytes] of [[scriptOut, Buffer.from(script)], [wasmOut, wasm]]) {
            writeFileSync(file, bytes);
            writeFileSync(`${file}.gz`, gzipSync(bytes, { level: constants.Z_BEST_COMPRESSION }));
        }
    } catch (error) {
        console.error(`split-fluidsynth: ${input}: ${error.message}`);
        process.exit(1);
    }
}
