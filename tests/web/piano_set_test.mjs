// SPDX-License-Identifier: MIT
// The site's piano-only sound set: a valid SoundFont 2 holding one preset, bank 0 program 0,
// and what it uses; through the site's own synthesizer (js-synthesizer's FluidSynth, under
// node) every chord of the table and every key the program plays sounds exactly, sample for
// sample, as through the whole set. Bad input makes the tool fail with a reason.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Extract, Parse, Presets, RecordSizes } from '../../web/sound/piano-set.mjs';

const require = createRequire(import.meta.url);
const synthesizer = fileURLToPath(new URL('../../node_modules/js-synthesizer/', import.meta.url));
// The FluidSynth build the site carries, beside the piano set in the built site.
const site = dirname(process.env.HARMODEX_PIANO_SET);
const fluidSynth = readdirSync(site).find((name) => /^libfluidsynth-[\d.]+\.js$/.test(name));
const FluidSynth = require(join(site, fluidSynth));
const JSSynth = require(join(synthesizer, 'dist/js-synthesizer.js'));

const whole = readFileSync(process.env.HARMODEX_SOUND_SET ?? '/usr/share/sounds/sf2/TimGM6mb.sf2');
const piano = readFileSync(process.env.HARMODEX_PIANO_SET);
const { chords } = JSON.parse(readFileSync(join(process.env.HARMODEX_TEST_HELPERS, 'cases.json'), 'utf8'));
const Gain = 0.45; // the worklet's
const ZeroPoints = 46;

// Renders the messages through a fresh synthesizer on `set`: `seconds` of both channels.
async function Render(set, messages, rate, seconds) {
    const synth = new JSSynth.Synthesizer();
    synth.init(rate, { initialGain: Gain });
    await synth.loadSFont(set.buffer.slice(set.byteOffset, set.byteOffset + set.length));
    for (const message of messages) {
        const [status, key, velocity] = [message & 0xff, (message >> 8) & 0x7f, (message >> 16) & 0x7f];
        if (status === 0xc0)
            synth.midiProgramChange(0, key);
        else if (status === 0x90)
            synth.midiNoteOn(0, key, velocity);
        else
            assert.fail(`a press sends ${message.toString(16)}, which this test does not play`);
    }
    const frames = Math.round(rate * seconds);
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    for (let at = 0; at < frames; at += 128) // the worklet's quantum
        synth.render([left.subarray(at, at + 128), right.subarray(at, at + 128)]);
    synth.close();
    return [left, right];
}

const Chord = (name) => chords.find((c) => c.name === name) ?? assert.fail(`no chord ${name}`);
const keysOf = (messages) => messages.filter((m) => (m & 0xf0) === 0x90).map((m) => (m >> 8) & 0x7f);
const playedKeys = [...new Set(chords.flatMap((c) => keysOf(c.messages)))].sort((a, b) => a - b);
const lowest = chords.find((c) => keysOf(c.messages).includes(playedKeys[0]));
const highest = chords.find((c) => keysOf(c.messages).includes(playedKeys.at(-1)));
const program = Chord('C なし  （メジャー）').messages[0];

// The chords heard most, the loudest, those with the lowest and the highest key, at the rates
// browsers run at; then every key alone, held until its sound has gone.
const cases = [
    { what: 'C major', messages: Chord('C なし  （メジャー）').messages, rate: 44100, seconds: 3 },
    { what: 'C major at 48 kHz', messages: Chord('C なし  （メジャー）').messages, rate: 48000, seconds: 3 },
    { what: 'A m', messages: Chord('A m').messages, rate: 44100, seconds: 3 },
    { what: 'B 9, the loudest', messages: Chord('B 9').messages, rate: 48000, seconds: 3 },
    { what: `${lowest.name}, with the lowest key`, messages: lowest.messages, rate: 44100, seconds: 3 },
    { what: `${highest.name}, with the highest key`, messages: highest.messages, rate: 44100, seconds: 3 },
    ...playedKeys.map((key) => ({
        what: `key ${key} alone`, messages: [program, 0x7f0090 | (key << 8)], rate: 44100, seconds: 8,
    })),
];

test('the program plays keys the table covers', () => {
    assert.ok(playedKeys.length >= 12, `only keys ${playedKeys}`);
    assert.equal(program, 0xc0);
});

test('every case sounds the same through the piano alone as through the whole set', async () => {
    await FluidSynth.instantiateFluidSynth(readFileSync(join(site, fluidSynth.replace(/\.js$/, '.wasm'))));
    JSSynth.Synthesizer.initializeWithFluidSynthModule(FluidSynth);
    await JSSynth.Synthesizer.waitForWasmInitialized();
    JSSynth.disableLogging(1);
    for (const { what, messages, rate, seconds } of cases) {
        const expected = await Render(whole, messages, rate, seconds);
        const got = await Render(piano, messages, rate, seconds);
        for (let channel = 0; channel < 2; ++channel) {
            const peak = expected[channel].reduce((p, v) => Math.max(p, Math.abs(v)), 0);
            assert.ok(peak > 0.01, `${what}: the whole set is silent (peak ${peak})`);
            const at = expected[channel].findIndex((v, i) => v !== got[channel][i]);
            assert.equal(at, -1, `${what}, channel ${channel}: first differs at sample ${at} ` +
                `(${expected[channel][at]} against ${got[channel][at]})`);
        }
    }
});

test('the file is a valid SoundFont 2 with the one preset and only what it uses', () => {
    const { info, smpl, pdta } = Parse(piano);
    assert.equal(piano.readUInt32LE(4) + 8, piano.length, 'the RIFF chunk is not the whole file');
    assert.deepEqual(info.slice(0, 1).map((c) => c.id), ['ifil']);
    for (const id of ['isng', 'INAM'])
        assert.ok(info.some((c) => c.id === id), `INFO has no ${id}`);
    assert.deepEqual(Presets(pdta).map((p) => [p.bank, p.program]), [[0, 0]]);
    const count = (id) => pdta[id].length / RecordSizes[id];
    const u16 = (id, index, offset) => pdta[id].readUInt16LE(index * RecordSizes[id] + offset);
    const u32 = (id, index, offset) => pdta[id].readUInt32LE(index * RecordSizes[id] + offset);
    const name = (id, index) =>
        pdta[id].toString('latin1', index * RecordSizes[id], index * RecordSizes[id] + 20).replace(/\0.*$/s, '');
    assert.equal(name('phdr', count('phdr') - 1), 'EOP');
    assert.equal(name('inst', count('inst') - 1), 'EOI');
    assert.equal(name('shdr', count('shdr') - 1), 'EOS');

    // Each bag list starts at 0, never goes back, and its terminal record closes the list below.
    const Bags = (header, headerAt, bag, gen, mod) => {
        assert.equal(u16(header, 0, headerAt), 0);
        for (let i = 1; i < count(header); ++i)
            assert.ok(u16(header, i, headerAt) >= u16(header, i - 1, headerAt), `${header} ${i} goes back`);
        assert.equal(u16(header, count(header) - 1, headerAt), count(bag) - 1);
        for (let i = 1; i < count(bag); ++i)
            for (const offset of [0, 2])
                assert.ok(u16(bag, i, offset) >= u16(bag, i - 1, offset), `${bag} ${i} goes back`);
        assert.equal(u16(bag, count(bag) - 1, 0), count(gen) - 1);
        assert.equal(u16(bag, count(bag) - 1, 2), count(mod) - 1);
        for (const terminal of [gen, mod])
            assert.ok(pdta[terminal].subarray(-RecordSizes[terminal]).every((b) => b === 0),
                      `${terminal}'s terminal record is not zero`);
    };
    Bags('phdr', 24, 'pbag', 'pgen', 'pmod');
    Bags('inst', 20, 'ibag', 'igen', 'imod');

    // Every instrument and sample is named, and every name points at one.
    const named = (gen, oper) => new Set(Array.from({ length: count(gen) - 1 }, (_, i) => i)
        .filter((i) => u16(gen, i, 0) === oper).map((i) => u16(gen, i, 2)));
    const range = (n) => new Set(Array.from({ length: n }, (_, i) => i));
    assert.deepEqual(named('pgen', 41), range(count('inst') - 1));
    const samples = count('shdr') - 1;
    const linked = new Set(Array.from({ length: samples }, (_, i) => i)
        .filter((i) => u16('shdr', i, 44) & 0x0e).map((i) => u16('shdr', i, 42)));
    assert.deepEqual(new Set([...named('igen', 53), ...linked]), range(samples));
    for (let i = 0; i < samples; ++i) {
        const [start, end, loopStart, loopEnd] = [20, 24, 28, 32].map((o) => u32('shdr', i, o));
        assert.ok(start < end && end + ZeroPoints <= smpl.length / 2, `sample ${name('shdr', i)} lies outside the data`);
        assert.ok(start <= loopStart && loopStart < loopEnd && loopEnd <= end, `sample ${name('shdr', i)}'s loop`);
        for (let p = end; p < end + ZeroPoints; ++p)
            assert.equal(smpl.readInt16LE(2 * p), 0, `sample ${name('shdr', i)}: point ${p - end} after its end`);
        if (u16('shdr', i, 44) & 0x0e)
            assert.ok(u16('shdr', i, 42) < samples, `sample ${name('shdr', i)} links outside`);
    }
});

// The preset of a parsed set as plain data: its zones' generators and modulators, with each
// instrument and sample they name in place of its index, and each sample's points.
function Tree(set, bank, program) {
    const { smpl, pdta } = Parse(set);
    const record = (id, i) => pdta[id].subarray(i * RecordSizes[id], (i + 1) * RecordSizes[id]);
    const zones = (bag, gen, mod, from, to, named) => Array.from({ length: to - from }, (_, z) => {
        const [here, next] = [record(bag, from + z), record(bag, from + z + 1)];
        const gens = [];
        for (let g = here.readUInt16LE(0); g < next.readUInt16LE(0); ++g) {
            const [oper, amount] = [record(gen, g).readUInt16LE(0), record(gen, g).readUInt16LE(2)];
            gens.push(named[oper] ? { oper, names: named[oper](amount) } : { oper, amount });
        }
        const mods = [];
        for (let m = here.readUInt16LE(2); m < next.readUInt16LE(2); ++m)
            mods.push(record(mod, m).toString('hex'));
        return { gens, mods };
    });
    const sample = (i) => {
        const r = record('shdr', i);
        const [start, end, loopStart, loopEnd] = [20, 24, 28, 32].map((o) => r.readUInt32LE(o));
        return { name: r.toString('latin1', 0, 20).replace(/\0.*$/s, ''), loop: [loopStart - start, loopEnd - start],
                 rest: r.subarray(36, 42).toString('hex'), type: r.readUInt16LE(44),
                 points: smpl.subarray(2 * start, 2 * end).toString('base64') };
    };
    const instrument = (i) => ({
        name: record('inst', i).toString('latin1', 0, 20),
        zones: zones('ibag', 'igen', 'imod', record('inst', i).readUInt16LE(20),
                     record('inst', i + 1).readUInt16LE(20), { 53: sample }),
    });
    const preset = Presets(pdta).find((p) => p.bank === bank && p.program === program);
    return zones('pbag', 'pgen', 'pmod', ...preset.bags, { 41: instrument });
}

test('the preset is the whole set\'s, zone by zone, instrument by instrument, sample by sample', () => {
    assert.deepEqual(Tree(piano, 0, 0), Tree(whole, 0, 0));
});

test('the tool refuses what is no sound set or lacks the preset, saying why', () => {
    const noPiano = Buffer.from(whole);
    noPiano.write('XXXX', whole.indexOf('pdta', 0, 'latin1'), 'latin1');
    const rows = [
        { what: 'an empty file', bytes: Buffer.alloc(0), says: /not a RIFF sfbk/ },
        { what: 'a WAVE file', bytes: Buffer.from('RIFF\x04\x00\x00\x00WAVE', 'latin1'), says: /not a RIFF sfbk/ },
        { what: 'a file cut short', bytes: whole.subarray(0, whole.length - 1000), says: /longer than the file/ },
        { what: 'a file without its pdta list', bytes: noPiano, says: /no pdta/ },
        { what: 'a set without that preset', bytes: whole, bank: 5, program: 9, says: /0 presets at bank 5, program 9/ },
    ];
    for (const { what, bytes, bank = 0, program = 0, says } of rows)
        assert.throws(() => Extract(bytes, bank, program), says, what);
});
