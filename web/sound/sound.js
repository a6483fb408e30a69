// SPDX-License-Identifier: MIT
// The page's default MIDI output: a General MIDI synthesizer (FluidSynth in WebAssembly, from
// js-synthesizer) in an AudioWorklet, playing the site's sound set. The program hands it packed
// short messages, as it hands them to the desktop's output.
//
// Nothing here delays the first diagram: the sound set is fetched after the first paint, and
// the audio context is made on the first press, as browsers allow only then. Once the output
// has been silent for half a second the context is suspended, so that an idle page uses no
// CPU; the next press resumes it.
"use strict";

globalThis.HarmodexSound = (() => {
    const SoundSetFile = "TimGM6mb.sf2";
    const WorkletModules = [
        "libfluidsynth-2.4.6.js",
        "js-synthesizer.worklet.min.js",
        "synth.worklet.js",
    ];
    // A page opened from a file counts as secure, but can fetch nothing beside it.
    const fromFile = globalThis.location?.protocol === "file:";
    const available = globalThis.isSecureContext === true && !fromFile &&
                      typeof AudioWorkletNode === "function" && typeof fetch === "function";

    let soundSet = null; // the promise of the sound set's bytes
    let fetched;         // settles with the first fetch of the sound set
    const started = new Promise((resolve) => { fetched = resolve; });
    let context = null;
    let node = null;
    let ready = false; // the worklet has loaded the sound set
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

    function FetchSoundSet() {
        if (!soundSet) {
            soundSet = fetch(SoundSetFile, { priority: "low" }).then((response) => {
                if (!response.ok)
                    throw new Error(`${SoundSetFile}: HTTP ${response.status}`);
                return response.arrayBuffer();
            });
            // A failed fetch is tried again on the next press.
            soundSet.catch(() => { soundSet = null; });
            fetched({ bytes: soundSet }); // wrapped, or the promise would take its value
        }
        return soundSet;
    }

    // After the first paint: the frame that shows the diagram comes first.
    function AfterFirstPaint(work) {
        requestAnimationFrame(() => setTimeout(work, 0));
    }

    async function Start() {
        // On an iPhone or iPad, a piano that the ring/silent switch does not mute.
        if (navigator.audioSession)
            navigator.audioSession.type = "playback";
        context = new AudioContext({ latencyHint: "interactive" });
        try {
            for (const module of WorkletModules)
                await context.audioWorklet.addModule(module);
            node = new AudioWorkletNode(context, "harmodex-synth",
                                        { numberOfInputs: 0, outputChannelCount: [2] });
            node.port.onmessage = (event) => Receive(event.data);
            node.connect(context.destination);
        } catch (error) {
            console.error("Harmodex: the synthesizer did not start:", error);
            Heard();
            return;
        }
        Load();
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
        if (data.ready) {
            ready = true;
            Send(waiting);
            waiting = [];
            Heard();
        } else if (data.failed) {
            console.error("Harmodex: the sound set did not load:", data.failed);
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
            AfterFirstPaint(() => FetchSoundSet().catch(() => {}));
            return true;
        },

        // Settles once the first fetch of the sound set has, with whether it arrived.
        SoundSetSettled() {
            return started.then(({ bytes }) => bytes.then(() => true, () => false));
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
            if (ready) {
                Send([message >>> 0]);
                return;
            }
            // Until the sound set is loaded only the last press waits: a player who pressed on,
            // or picked another chord and pressed again, while it loaded, hears the chord last
            // asked for, not all of them at once.
            if ((message & 0xf0) === 0xc0)
                waiting = [];
            waiting.push(message >>> 0);
        },
    };
})();
