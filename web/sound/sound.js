// SPDX-License-Identifier: MIT
// The page's default MIDI output: a General MIDI synthesizer (FluidSynth in WebAssembly, from
// js-synthesizer) in an AudioWorklet, playing the site's sound set. The program hands it packed
// short messages, as it hands them to the desktop's output.
//
// Nothing here delays the first diagram: right after the first paint the synthesizer's modules
// and the sound set are fetched side by side, and the audio context is made on the first press,
// as browsers allow only then. The first notes wait until the output runs at its pace, so that
// an engine still starting its output does not weaken them. Once the output has been silent for
// half a second the context is suspended, so that an idle page uses no CPU; the next press
// resumes it.
"use strict";

globalThis.HarmodexSound = (() => {
    const SoundSetFile = "TimGM6mb-piano.sf2";
    const WorkletModules = [
        "@FLUIDSYNTH_SCRIPT@", // the name web/CMakeLists.txt gives it
        "js-synthesizer.worklet.min.js",
        "synth.worklet.js",
    ];
    // FluidSynth's WebAssembly, which the worklet's scope cannot fetch: the page hands it over.
    const FluidSynthFile = "@FLUIDSYNTH_WASM@";
    // FluidSynth's files come gzipped by the site too, as many hosts serve scripts or
    // WebAssembly uncompressed: a browser that can inflate them fetches those (sw.js keeps
    // the same ones).
    const Inflates = typeof DecompressionStream === "function";
    const Gzipped = new Set([WorkletModules[0], FluidSynthFile]);
    // A page opened from a file counts as secure, but can fetch nothing beside it.
    const fromFile = globalThis.location?.protocol === "file:";
    const available = globalThis.isSecureContext === true && !fromFile &&
                      typeof AudioWorkletNode === "function" && typeof fetch === "function";

    let soundSet = null; // the promise of the sound set's bytes
    let modules = null;  // the promise of the worklet modules, as object URLs, and FluidSynth's bytes
    let fetched;         // settles with the first fetch of them all
    const started = new Promise((resolve) => { fetched = resolve; });
    let context = null;
    let node = null;
    let ready = false;   // the worklet has loaded the sound set
    let flowing = false; // the output runs at its pace
    let waiting = [];  // messages of the last press before the synthesizer was ready
    let loading = null;
    let sent = 0;      // messages handed to the worklet; a silence report counts them too
    let resting = false; // suspended, or about to be: a suspension takes effect later
    let told = false;
    let heard = null;    // settles once the waiting messages have gone to the synthesizer
    let hear = null;

    // The waiting messages have gone out, or cannot: whoever shows that they are coming stops.
    function Heard() {
        if (hear)
            hear();
        heard = hear = null;
    }

    function Why() {
        if (told)
            return;
        told = true;
        const why = fromFile ? "it was opened from a file"
                             : `${location.protocol}//${location.host} is not a secure context`;
        console.warn(`Harmodex: Play is silent and the page does not work offline, as ${why}; ` +
                     "open the page from https:// or localhost.");
    }

    function Fetch(file, as) {
        const gzipped = Inflates && Gzipped.has(file);
        const name = gzipped ? `${file}.gz` : file;
        return fetch(name, { priority: "low" }).then((response) => {
            if (!response.ok)
                throw new Error(`${name}: HTTP ${response.status}`);
            return gzipped ? Inflate(response) : response;
        }).then((response) => response[as]());
    }

    // Unless the host has already, answering with Content-Encoding: gzip.
    async function Inflate(response) {
        const bytes = new Uint8Array(await response.arrayBuffer());
        if (bytes[0] !== 0x1f || bytes[1] !== 0x8b)
            return new Response(bytes);
        return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip")));
    }

    function FetchSoundSet() {
        if (!soundSet) {
            soundSet = Fetch(SoundSetFile, "arrayBuffer");
            // A failed fetch is tried again on the next press.
            soundSet.catch(() => { soundSet = null; });
        }
        return soundSet;
    }

    // Fetched together, added in order from memory: one after another from the network, each
    // module would cost the press a round trip of its own.
    function FetchModules() {
        if (!modules) {
            modules = Promise.all([Promise.all(WorkletModules.map((file) => Fetch(file, "blob"))),
                                   Fetch(FluidSynthFile, "arrayBuffer")])
                .then(([blobs, fluidSynth]) => ({
                    urls: blobs.map((blob) => URL.createObjectURL(
                        new Blob([blob], { type: "text/javascript" }))),
                    fluidSynth,
                }));
            modules.catch(() => { modules = null; });
        }
        return modules;
    }

    function FetchAll() {
        const all = Promise.all([FetchSoundSet(), FetchModules()]);
        fetched({ all }); // wrapped, or the promise would take its value
        return all;
    }

    // After the first paint: the frame that shows the diagram comes first.
    function AfterFirstPaint(work) {
        requestAnimationFrame(() => setTimeout(work, 0));
    }

    async function Start() {
        // On an iPhone or iPad, a piano that the ring/silent switch does not mute.
        if (navigator.audioSession)
            navigator.audioSession.type = "playback";
        const audio = (context = new AudioContext({ latencyHint: "interactive" }));
        WhenSteady(audio).then(() => {
            if (context === audio)
                Receive({ flowing: true });
        });
        try {
            const { urls, fluidSynth } = await FetchModules();
            for (const url of urls)
                await context.audioWorklet.addModule(url);
            // Copied, not moved: a context that failed to start leaves them for the next press.
            node = new AudioWorkletNode(context, "harmodex-synth",
                                        { numberOfInputs: 0, outputChannelCount: [2],
                                          processorOptions: { fluidSynth } });
            node.port.onmessage = (event) => Receive(event.data);
            node.connect(context.destination);
        } catch (error) {
            console.error("Harmodex: the synthesizer did not start:", String(error));
            Stop();
            Heard();
            return;
        }
        Load();
    }

    // The next press starts again, in a new context.
    function Stop() {
        context.close();
        context = node = loading = null;
        flowing = false;
    }

    // WebKit's output runs fast, then stalls, for about its first second, and a chord played
    // meanwhile comes out weaker than later ones. The first notes wait until the context's
    // clock has kept the page's pace for a few polls in a row, or a few seconds at most.
    function WhenSteady(audio) {
        const Poll = 50;
        const Polls = 3;
        // Measured from the output's first advance, as a busy machine may start it late; and a
        // cap from the press for an output that never advances.
        const AtMost = 3000;
        const Never = 10000;
        return new Promise((resolve) => {
            const pressed = performance.now();
            let began = null;
            let last = null;
            let steady = 0;
            const check = () => {
                const now = { wall: performance.now(), audio: audio.currentTime };
                if (last && now.audio > 0) {
                    began ??= now.wall;
                    const pace = (1000 * (now.audio - last.audio)) / (now.wall - last.wall);
                    steady = pace > 0.7 && pace < 1.3 ? steady + 1 : 0;
                }
                last = now;
                if (steady >= Polls || (began !== null && now.wall - began > AtMost) ||
                    now.wall - pressed > Never)
                    resolve();
                else
                    setTimeout(check, Poll);
            };
            check();
        });
    }

    // A sound set that did not arrive (offline on the first visit) is asked for again on the
    // next press.
    function Load() {
        loading = FetchSoundSet().then(
            (bytes) => node.port.postMessage({ soundSet: bytes }, [bytes]),
            (error) => {
                console.error("Harmodex: the sound set did not load:", String(error));
                loading = null;
                Heard();
            });
    }

    function Receive(data) {
        if (data.ready || data.flowing) {
            ready ||= data.ready === true;
            flowing ||= data.flowing === true;
            if (ready && flowing) {
                Send(waiting);
                waiting = [];
                Heard();
            }
        } else if (data.failed) {
            console.error("Harmodex: the sound set did not load:", data.failed);
            Heard();
        } else if (data.broken) {
            // FluidSynth's bytes are not what its script expects: the next press fetches them again.
            console.error("Harmodex: the synthesizer did not start:", data.broken);
            Stop();
            modules = null;
            Heard();
        } else if ("silent" in data && data.silent === sent && !resting &&
                   context.state === "running") {
            resting = true;
            context.suspend();
        }
    }

    function Send(messages) {
        if (messages.length === 0)
            return;
        // Also after the browser suspended it (a phone's call, say).
        if (resting || context.state !== "running") {
            resting = false;
            context.resume();
        }
        sent += messages.length;
        node.port.postMessage({ messages });
    }

    return {
        // Whether Play can sound here; says why not, once.
        Open() {
            if (!available) {
                Why();
                return false;
            }
            AfterFirstPaint(() => FetchAll().catch(() => {}));
            return true;
        },

        // Settles once the first fetch of the sound set and the synthesizer's modules has,
        // with whether they arrived.
        SoundSetSettled() {
            return started.then(({ all }) => all.then(() => true, () => false));
        },

        // While a press waits for the synthesizer: a promise that settles once its notes have
        // gone to it, or cannot; else null.
        Waiting() {
            if (ready || waiting.length === 0)
                return null;
            heard ??= new Promise((resolve) => { hear = resolve; });
            return heard;
        },

        ShortMsg(message) {
            if (!available)
                return;
            if (!context)
                Start();
            else if (node && !ready && !loading)
                Load();
            if (ready && flowing) {
                Send([message >>> 0]);
                return;
            }
            // Until the sound set is loaded and the output runs, only the last press waits: a player who pressed on,
            // or picked another chord and pressed again, while it loaded, hears the chord last
            // asked for, not all of them at once.
            if ((message & 0xf0) === 0xc0)
                waiting = [];
            waiting.push(message >>> 0);
        },
    };
})();
