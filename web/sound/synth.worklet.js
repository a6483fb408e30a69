// SPDX-License-Identifier: MIT
// The synthesizer's audio thread: FluidSynth (js-synthesizer's build, loaded into this scope
// before this module) renders straight into the output. Its WebAssembly comes with the first
// processor's options, as this scope cannot fetch; MIDI messages and the sound set arrive on
// the port; after half a second below -90 dBFS the processor says so, and the page suspends
// the audio context, so that an idle page renders nothing.

const SilenceLevel = 10 ** (-90 / 20);
const SilenceSeconds = 0.5;
const Gain = 0.45; // as the desktop's synthesizer

let fluidSynth = null; // FluidSynth's start from its bytes, once for this scope

function StartFluidSynth(bytes) {
    const started = Promise.resolve()
        .then(() => AudioWorkletGlobalScope.wasmModule.instantiateFluidSynth(bytes));
    started.catch(() => {}); // reported once the sound set comes
    return started;
}

class HarmodexSynth extends AudioWorkletProcessor {
    constructor(options) {
        super();
        fluidSynth ??= StartFluidSynth(options.processorOptions?.fluidSynth);
        this.Synth = null;
        this.Heap = null; // the wasm memory the views below were made on; it can grow
        this.Left = this.Right = null;
        this.Frames = 0;
        this.Handled = 0;
        this.SilentFrames = 0;
        this.Reported = true; // nothing has sounded yet
        this.port.onmessage = (event) => this.Receive(event.data);
    }

    Receive(data) {
        if (data.soundSet) {
            this.Load(data.soundSet);
            return;
        }
        if (!this.Synth)
            return;
        for (const message of data.messages)
            this.Dispatch(message);
        this.Handled += data.messages.length;
        this.SilentFrames = 0;
        this.Reported = false;
    }

    async Load(soundSet) {
        try {
            await fluidSynth;
        } catch (error) {
            this.port.postMessage({ broken: String(error) });
            return;
        }
        try {
            await JSSynth.Synthesizer.waitForWasmInitialized();
            // FluidSynth reports its stubbed file functions as errors while it reads the sound
            // set; a failure to load still comes back as a rejected promise.
            JSSynth.disableLogging(1);
            const synth = new JSSynth.Synthesizer();
            synth.init(sampleRate, { initialGain: Gain });
            await synth.loadSFont(soundSet);
            this.Synth = synth;
            this.port.postMessage({ ready: true });
        } catch (error) {
            this.port.postMessage({ failed: String(error) });
        }
    }

    // One packed channel message: status in bits 0-7, data bytes in bits 8-15 and 16-23.
    Dispatch(message) {
        const synth = this.Synth;
        const status = message & 0xf0;
        const channel = message & 0x0f;
        const first = (message >>> 8) & 0x7f;
        const second = (message >>> 16) & 0x7f;
        switch (status) {
            case 0x80: synth.midiNoteOff(channel, first); break;
            case 0x90:
                if (second) synth.midiNoteOn(channel, first, second);
                else synth.midiNoteOff(channel, first);
                break;
            case 0xa0: synth.midiKeyPressure(channel, first, second); break;
            case 0xb0: synth.midiControl(channel, first, second); break;
            case 0xc0: synth.midiProgramChange(channel, first); break;
            case 0xd0: synth.midiChannelPressure(channel, first); break;
            case 0xe0: synth.midiPitchBend(channel, first | (second << 7)); break;
        }
    }

    // Views on the synthesizer's own buffers, made again only when the memory grew, so that a
    // render quantum allocates nothing.
    Views(frames) {
        const module = AudioWorkletGlobalScope.wasmModule;
        if (frames !== this.Frames) {
            if (this.Frames)
                module._free(this.Pointer);
            this.Pointer = module._malloc(frames * 8);
            this.Frames = frames;
            this.Heap = null;
        }
        if (this.Heap !== module.HEAPF32.buffer) {
            this.Heap = module.HEAPF32.buffer;
            this.Left = new Float32Array(this.Heap, this.Pointer, frames);
            this.Right = new Float32Array(this.Heap, this.Pointer + frames * 4, frames);
        }
    }

    process(inputs, outputs) {
        const output = outputs[0];
        if (!this.Synth || output.length < 2)
            return true;
        const frames = output[0].length;
        this.Views(frames);
        this.Synth.renderRaw(this.Pointer, this.Pointer + frames * 4, frames);
        output[0].set(this.Left);
        output[1].set(this.Right);
        if (this.Reported)
            return true;
        let peak = 0;
        for (let i = 0; i < frames; ++i)
            peak = Math.max(peak, Math.abs(this.Left[i]), Math.abs(this.Right[i]));
        if (peak >= SilenceLevel) {
            this.SilentFrames = 0;
        } else if ((this.SilentFrames += frames) >= SilenceSeconds * sampleRate) {
            this.Reported = true;
            this.port.postMessage({ silent: this.Handled });
        }
        return true;
    }
}

registerProcessor("harmodex-synth", HarmodexSynth);
