// SPDX-License-Identifier: MIT
// Writes a SoundFont 2 that holds one preset of another: the preset, the instruments its zones
// name and the samples theirs name, renumbered, with the sample data cut to those samples. The
// site plays only the piano, so it need not carry a whole General MIDI set.
// Usage: node piano-set.mjs <sound set.sf2> <output.sf2> [bank program], default 0 0.
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

// Record sizes of the pdta sub-chunks, in the order the format lays them out.
export const RecordSizes = {
    phdr: 38, pbag: 4, pmod: 10, pgen: 4, inst: 22, ibag: 4, imod: 10, igen: 4, shdr: 46,
};
const Generator = { Instrument: 41, SampleId: 53 };
// Generators that move a sample's start, end or loop points, fine and coarse (x 32768).
const AddressFine = [0, 1, 2, 3];
const AddressCoarse = [4, 12, 45, 50];
const ZeroPoints = 46; // after each sample, as the format requires
const SampleLinked = { Right: 2, Left: 4, Linked: 8 };
const RomSample = 0x8000;

function Fail(why) {
    throw new Error(`sound set: ${why}`);
}

// The chunks of a RIFF 'sfbk' file: {info: [{id, data}], smpl, sm24, pdta: {phdr: Buffer, ...}}.
export function Parse(bytes) {
    const text = (at) => bytes.toString('latin1', at, at + 4);
    if (bytes.length < 12 || text(0) !== 'RIFF' || text(8) !== 'sfbk')
        Fail('not a RIFF sfbk file');
    if (bytes.readUInt32LE(4) + 8 > bytes.length)
        Fail('the RIFF chunk is longer than the file');
    const lists = {};
    const Chunks = (from, to) => {
        const found = [];
        for (let at = from; at < to;) {
            if (at + 8 > to)
                Fail('a chunk header runs past its list');
            const size = bytes.readUInt32LE(at + 4);
            if (at + 8 + size > to)
                Fail(`chunk ${text(at)} runs past its list`);
            found.push({ id: text(at), data: bytes.subarray(at + 8, at + 8 + size) });
            at += 8 + size + (size & 1);
        }
        return found;
    };
    for (const { id, data } of Chunks(12, 8 + bytes.readUInt32LE(4))) {
        if (id !== 'LIST' || data.length < 4)
            continue;
        const type = data.toString('latin1', 0, 4);
        const base = data.byteOffset - bytes.byteOffset + 4;
        lists[type] = Chunks(base, base + data.length - 4);
    }
    for (const type of ['INFO', 'sdta', 'pdta'])
        if (!lists[type])
            Fail(`no ${type} list`);
    const pdta = {};
    for (const { id, data } of lists.pdta)
        pdta[id] = data;
    for (const [id, size] of Object.entries(RecordSizes))
        if (!pdta[id] || pdta[id].length % size !== 0 || pdta[id].length < size)
            Fail(`pdta ${id} is missing or not whole records`);
    const find = (id) => lists.sdta.find((c) => c.id === id)?.data;
    const smpl = find('smpl');
    if (!smpl)
        Fail('no smpl chunk');
    return { info: lists.INFO, smpl, sm24: find('sm24'), pdta };
}

const Count = (pdta, id) => pdta[id].length / RecordSizes[id];
const Record = (pdta, id, index) =>
    pdta[id].subarray(index * RecordSizes[id], (index + 1) * RecordSizes[id]);
const Name = (record) => record.toString('latin1', 0, 20).replace(/\0.*$/s, '');

// Every preset, as {index, name, program, bank, bags: [from, to)}; the terminal record is left out.
export function Presets(pdta) {
    const presets = [];
    for (let i = 0; i + 1 < Count(pdta, 'phdr'); ++i) {
        const r = Record(pdta, 'phdr', i);
        presets.push({ index: i, name: Name(r), program: r.readUInt16LE(20), bank: r.readUInt16LE(22),
                       bags: [r.readUInt16LE(24), Record(pdta, 'phdr', i + 1).readUInt16LE(24)] });
    }
    return presets;
}

// The zones of bags [from, to) of a bag list: each its generators and modulators as raw records.
function Zones(pdta, bag, gen, mod, [from, to]) {
    if (to < from || to >= Count(pdta, bag))
        Fail(`${bag} indices out of order or out of range`);
    const zones = [];
    for (let b = from; b < to; ++b) {
        const here = Record(pdta, bag, b);
        const next = Record(pdta, bag, b + 1);
        const gens = [here.readUInt16LE(0), next.readUInt16LE(0)];
        const mods = [here.readUInt16LE(2), next.readUInt16LE(2)];
        if (gens[1] < gens[0] || gens[1] >= Count(pdta, gen) || mods[1] < mods[0] ||
            mods[1] >= Count(pdta, mod))
            Fail(`${gen} or ${mod} indices of ${bag} ${b} out of order or out of range`);
        zones.push({
            gens: Array.from({ length: gens[1] - gens[0] }, (_, i) => Record(pdta, gen, gens[0] + i)),
            mods: Array.from({ length: mods[1] - mods[0] }, (_, i) => Record(pdta, mod, mods[0] + i)),
        });
    }
    return zones;
}

// How far a level's zones can move a sample's points, before and after: twice the most negative
// and the most positive sum of address offsets of any one zone of the level, as a zone adds to
// the level's global zone.
function Reach(zones) {
    let before = 0;
    let after = 0;
    for (const zone of zones) {
        let down = 0;
        let up = 0;
        for (const gen of zone.gens) {
            const oper = gen.readUInt16LE(0);
            const scale = AddressFine.includes(oper) ? 1 : AddressCoarse.includes(oper) ? 32768 : 0;
            const amount = gen.readInt16LE(2) * scale;
            if (amount < 0)
                down += amount;
            else
                up += amount;
        }
        before = Math.min(before, down);
        after = Math.max(after, up);
    }
    return [2 * before, 2 * after];
}

function Sample(pdta, index) {
    const r = Record(pdta, 'shdr', index);
    return {
        record: r, name: Name(r), start: r.readUInt32LE(20), end: r.readUInt32LE(24),
        loopStart: r.readUInt32LE(28), loopEnd: r.readUInt32LE(32), link: r.readUInt16LE(42),
        type: r.readUInt16LE(44),
    };
}

function Terminal(name, size) {
    const record = Buffer.alloc(size);
    record.write(name, 0, 'latin1');
    return record;
}

function Chunk(id, data) {
    const header = Buffer.alloc(8);
    header.write(id, 0, 'latin1');
    header.writeUInt32LE(data.length, 4);
    return Buffer.concat([header, data, Buffer.alloc(data.length & 1)]);
}

function List(type, chunks) {
    return Chunk('LIST', Buffer.concat([Buffer.from(type, 'latin1'), ...chunks]));
}

// A zero-terminated INFO string of even length.
function InfoText(text) {
    const bytes = Buffer.from(text, 'latin1');
    return Buffer.concat([bytes, Buffer.alloc(bytes.length % 2 ? 1 : 2)]);
}

// The file of one preset of `bytes` (a whole SoundFont 2), with what it uses and nothing more.
export function Extract(bytes, bank = 0, program = 0) {
    const { info, smpl, sm24, pdta } = Parse(bytes);
    const matches = Presets(pdta).filter((p) => p.bank === bank && p.program === program);
    if (matches.length !== 1)
        Fail(`${matches.length} presets at bank ${bank}, program ${program}`);
    const [preset] = matches;
    const presetZones = Zones(pdta, 'pbag', 'pgen', 'pmod', preset.bags);

    // The instruments in the order the preset first names them, then their samples likewise.
    const instruments = new Map(); // old index -> new index
    for (const zone of presetZones)
        for (const gen of zone.gens)
            if (gen.readUInt16LE(0) === Generator.Instrument && !instruments.has(gen.readUInt16LE(2)))
                instruments.set(gen.readUInt16LE(2), instruments.size);
    const instrumentZones = [];
    for (const old of instruments.keys()) {
        if (old + 1 >= Count(pdta, 'inst'))
            Fail(`preset ${preset.name} names instrument ${old}, which does not exist`);
        const r = Record(pdta, 'inst', old);
        instrumentZones.push({ record: r, zones: Zones(pdta, 'ibag', 'igen', 'imod',
            [r.readUInt16LE(20), Record(pdta, 'inst', old + 1).readUInt16LE(20)]) });
    }
    const samples = new Map(); // old index -> new index
    const Use = (old) => {
        if (old + 1 >= Count(pdta, 'shdr'))
            Fail(`sample ${old} does not exist`);
        if (samples.has(old))
            return;
        samples.set(old, samples.size);
        const sample = Sample(pdta, old);
        if (sample.type & RomSample)
            Fail(`sample ${sample.name} is in ROM`);
        // A stereo pair plays together: keep the other half, and its link in turn.
        if (sample.type & (SampleLinked.Right | SampleLinked.Left | SampleLinked.Linked))
            Use(sample.link);
    };
    for (const { zones } of instrumentZones)
        for (const zone of zones)
            for (const gen of zone.gens)
                if (gen.readUInt16LE(0) === Generator.SampleId)
                    Use(gen.readUInt16LE(2));

    // Each sample's points with room for what the zones' address offsets can reach, then the
    // zero points. The data keeps the samples' old order.
    const instrumentReach = Reach(instrumentZones.flatMap((i) => i.zones));
    const presetReach = Reach(presetZones);
    const before = instrumentReach[0] + presetReach[0];
    const after = instrumentReach[1] + presetReach[1];
    const points = smpl.length / 2;
    const pieces = [];
    const pieces24 = [];
    const headers = new Array(samples.size);
    let at = 0;
    for (const old of [...samples.keys()].sort((a, b) => Sample(pdta, a).start - Sample(pdta, b).start)) {
        const sample = Sample(pdta, old);
        if (!(sample.start < sample.end && sample.end <= points))
            Fail(`sample ${sample.name} lies outside the sample data`);
        const from = Math.max(0, Math.min(sample.start, sample.loopStart) + before);
        const to = Math.min(points, Math.max(sample.end, sample.loopEnd) + after);
        const moved = at + sample.start - from;
        pieces.push(smpl.subarray(2 * from, 2 * to), Buffer.alloc(2 * ZeroPoints));
        if (sm24)
            pieces24.push(sm24.subarray(from, to), Buffer.alloc(ZeroPoints));
        const header = Buffer.from(sample.record);
        const shift = (offset, value) => header.writeUInt32LE(value - sample.start + moved, offset);
        shift(20, sample.start);
        shift(24, sample.end);
        shift(28, sample.loopStart);
        shift(32, sample.loopEnd);
        header.writeUInt16LE(samples.get(sample.link) ?? 0, 42);
        headers[samples.get(old)] = header;
        at += to - from + ZeroPoints;
    }

    // The hierarchy, renumbered: each list's zones back to back, then its terminal records.
    const Renumber = (gen, oper, map) => {
        if (gen.readUInt16LE(0) !== oper)
            return gen;
        const copy = Buffer.from(gen);
        copy.writeUInt16LE(map.get(gen.readUInt16LE(2)), 2);
        return copy;
    };
    const Hierarchy = (zones, oper, map, bags, gens, mods) => {
        for (const zone of zones) {
            const bag = Buffer.alloc(4);
            bag.writeUInt16LE(gens.length, 0);
            bag.writeUInt16LE(mods.length, 2);
            bags.push(bag);
            gens.push(...zone.gens.map((gen) => Renumber(gen, oper, map)));
            mods.push(...zone.mods);
        }
    };
    const Close = (bags, gens, mods) => {
        const bag = Buffer.alloc(4);
        bag.writeUInt16LE(gens.length, 0);
        bag.writeUInt16LE(mods.length, 2);
        bags.push(bag);
        gens.push(Buffer.alloc(RecordSizes.pgen));
        mods.push(Buffer.alloc(RecordSizes.pmod));
    };
    const pbag = [], pgen = [], pmod = [];
    Hierarchy(presetZones, Generator.Instrument, instruments, pbag, pgen, pmod);
    const phdr = Buffer.from(Record(pdta, 'phdr', preset.index));
    phdr.writeUInt16LE(0, 24);
    const eop = Terminal('EOP', RecordSizes.phdr);
    eop.writeUInt16LE(pbag.length, 24);
    Close(pbag, pgen, pmod);
    const ibag = [], igen = [], imod = [], inst = [];
    for (const { record, zones } of instrumentZones) {
        const header = Buffer.from(record);
        header.writeUInt16LE(ibag.length, 20);
        inst.push(header);
        Hierarchy(zones, Generator.SampleId, samples, ibag, igen, imod);
    }
    const eoi = Terminal('EOI', RecordSizes.inst);
    eoi.writeUInt16LE(ibag.length, 20);
    inst.push(eoi);
    Close(ibag, igen, imod);

    // The INFO list as it was, but for the name, which says what this file is.
    const name = info.find((c) => c.id === 'INAM')?.data.toString('latin1').replace(/\0.*$/s, '') ?? '';
    const infoChunks = info.map((c) => c.id === 'INAM'
        ? Chunk('INAM', InfoText(`${name}: ${preset.name} alone`.slice(0, 255))) : Chunk(c.id, c.data));
    const sdta = [Chunk('smpl', Buffer.concat(pieces))];
    if (sm24)
        sdta.push(Chunk('sm24', Buffer.concat(pieces24)));
    const body = Buffer.concat([
        Buffer.from('sfbk', 'latin1'),
        List('INFO', infoChunks),
        List('sdta', sdta),
        List('pdta', [
            Chunk('phdr', Buffer.concat([phdr, eop])),
            Chunk('pbag', Buffer.concat(pbag)),
            Chunk('pmod', Buffer.concat(pmod)),
            Chunk('pgen', Buffer.concat(pgen)),
            Chunk('inst', Buffer.concat(inst)),
            Chunk('ibag', Buffer.concat(ibag)),
            Chunk('imod', Buffer.concat(imod)),
            Chunk('igen', Buffer.concat(igen)),
            Chunk('shdr', Buffer.concat([...headers, Terminal('EOS', RecordSizes.shdr)])),
        ]),
    ]);
    return Chunk('RIFF', body);
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
    const [input, output, bank = '0', program = '0'] = process.argv.slice(2);
    if (!output) {
        console.error('usage: node piano-set.mjs <sound set.sf2> <output.sf2> [bank program]');
        process.exit(2);
    }
    try {
        writeFileSync(output, Extract(readFileSync(input), Number(bank), Number(program)));
    } catch (error) {
        console.error(`${input}: ${error.message}`);
        process.exit(1);
    }
}
