// SPDX-License-Identifier: MIT
// Records what a page sends to its speakers: every node connected to an audio context's
// destination is connected through a tap instead, an AudioWorklet that passes the sound on and
// keeps a copy of the left channel. The tap's module is added in front of the page's first
// worklet module, so the tap exists by the time the page connects anything.

function InPage() {
    const tapSource = `
        class HarmodexTap extends AudioWorkletProcessor {
            constructor() {
                super();
                this.Chunk = new Float32Array(4096);
                this.Filled = 0;
                this.port.onmessage = () => this.Flush();
            }
            Flush() {
                this.port.postMessage({ samples: this.Chunk.slice(0, this.Filled), time: this.Start });
                this.Filled = 0;
            }
            process(inputs, outputs) {
                const input = inputs[0];
                for (let c = 0; c < outputs[0].length; ++c)
                    if (input[c]) outputs[0][c].set(input[c]);
                // An input nothing plays into has no channels: that is silence too.
                const frames = outputs[0][0].length;
                if (this.Filled === 0) this.Start = currentTime;
                if (input[0]) this.Chunk.set(input[0], this.Filled);
                else this.Chunk.fill(0, this.Filled, this.Filled + frames);
                this.Filled += frames;
                if (this.Filled === this.Chunk.length) this.Flush();
                return true;
            }
        }
        registerProcessor("harmodex-tap", HarmodexTap);`;
    // Each chunk with the context's time at its first sample; `pressedAt`, the context's time
    // when the page last handed its synthesizer a program change (see LogMidi).
    const recording = (globalThis.__harmodexRecording = { chunks: [], times: [], taps: [], sampleRate: 0, contexts: 0 });
    const Context = globalThis.AudioContext;
    globalThis.AudioContext = class extends Context {
        constructor(...args) {
            super(...args);
            ++recording.contexts;
        }
    };
    // Outside a secure context there are no worklets, and nothing for the page to play on.
    if (typeof AudioWorklet === "undefined")
        return;
    const tapUrl = URL.createObjectURL(new Blob([tapSource], { type: "text/javascript" }));
    const tapped = new WeakSet();
    const addModule = AudioWorklet.prototype.addModule;
    AudioWorklet.prototype.addModule = async function (url, options) {
        if (!tapped.has(this)) {
            tapped.add(this);
            await addModule.call(this, tapUrl);
        }
        return addModule.call(this, url, options);
    };
    const connect = AudioNode.prototype.connect;
    AudioNode.prototype.connect = function (destination, ...rest) {
        if (!(destination instanceof AudioDestinationNode))
            return connect.call(this, destination, ...rest);
        const tap = new AudioWorkletNode(this.context, "harmodex-tap",
                                         { outputChannelCount: [destination.channelCount] });
        tap.port.onmessage = (event) => {
            // The context's time at the chunk's first sample, for measures of latency.
            if (recording.start === undefined)
                recording.start = event.data.time;
            recording.chunks.push(event.data.samples);
            recording.times.push(event.data.time);
        };
        recording.taps.push(tap);
        recording.sampleRate = this.context.sampleRate;
        connect.call(this, tap, ...rest);
        return connect.call(tap, destination);
    };
}

// Call before the page is opened; where the engine runs no script before the page's own, the
// tap is put in as soon as the page has loaded, which is before the page makes its audio
// context (on the first press).
export async function InstallTap(page) {
    await page.addInitScript(InPage);
}

// Everything recorded so far, as one Float32Array, and the sample rate. With `sincePress`,
// only what was recorded from the last press on, as LogMidi saw it: the page's clock runs at
// most behind its output, so nothing of the press's sound is left out, however long the test
// took to ask.
export async function Recording(page, { sincePress = false } = {}) {
    const { samples, sampleRate } = await page.evaluate(async (sincePress) => {
        const recording = globalThis.__harmodexRecording;
        await Promise.all(recording.taps.map((tap) => new Promise((resolve) => {
            const before = recording.chunks.length;
            tap.port.postMessage("flush");
            const check = () => recording.chunks.length > before ? resolve() : setTimeout(check, 5);
            check();
        })));
        const from = sincePress && recording.pressedAt !== undefined ? recording.pressedAt : -Infinity;
        const kept = recording.chunks.map((chunk, i) => {
            const skip = Math.ceil((from - recording.times[i]) * recording.sampleRate);
            return skip > 0 ? chunk.subarray(Math.min(skip, chunk.length)) : chunk;
        });
        let length = 0;
        for (const chunk of kept) length += chunk.length;
        const all = new Float32Array(length);
        let at = 0;
        for (const chunk of kept) { all.set(chunk, at); at += chunk.length; }
        recording.chunks = [];
        recording.times = [];
        // Base64 keeps the transfer small and exact.
        const bytes = new Uint8Array(all.buffer);
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return { samples: btoa(text), sampleRate: recording.sampleRate };
    }, sincePress);
    const buffer = Buffer.from(samples, "base64");
    return { samples: new Float32Array(buffer.buffer, buffer.byteOffset, buffer.length / 4), sampleRate };
}

// Records on until `enough(samples, sampleRate)` holds for everything recorded since `start`
// (an earlier result of this function, or nothing), and returns it all.
export async function RecordUntil(page, enough, what, start = null, timeout = 60_000) {
    let samples = start ? start.samples : new Float32Array(0);
    let sampleRate = start ? start.sampleRate : 0;
    const end = Date.now() + timeout;
    for (;;) {
        const more = await Recording(page);
        if (more.samples.length) {
            const all = new Float32Array(samples.length + more.samples.length);
            all.set(samples);
            all.set(more.samples, samples.length);
            samples = all;
            sampleRate = more.sampleRate;
        }
        if (sampleRate && enough(samples, sampleRate))
            return { samples, sampleRate };
        if (Date.now() > end)
            throw new Error(`gave up recording until ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

// What the page hands its synthesizer, message by message, from now on: `page.midi()` reads it.
export async function LogMidi(page) {
    await page.evaluate(() => {
        const sound = globalThis.HarmodexSound;
        const shortMsg = sound.ShortMsg;
        globalThis.__harmodexMidi = [];
        sound.ShortMsg = (message) => {
            const recording = globalThis.__harmodexRecording;
            const tap = recording?.taps.at(-1);
            if ((message & 0xf0) === 0xc0 && tap)
                recording.pressedAt = tap.context.currentTime;
            globalThis.__harmodexMidi.push(message >>> 0);
            shortMsg(message);
        };
    });
    page.midi = () => page.evaluate(() => globalThis.__harmodexMidi.splice(0));
}
