// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// A MIDI output that takes one whole channel message at a time, packed into one value: the
// status byte in bits 0-7, the first data byte in bits 8-15, the second in bits 16-23.
// Closing is destroying it.
class TMidiOutput {
public:
    virtual ~TMidiOutput();
    virtual void ShortMsg(std::uint32_t message) = 0;
};

// Opens the system's default MIDI output, as the desktop's MIDI backend provides it, or what a
// test put in its place. It never waits for a device or a server; where no sound can come, Play
// stays silent and the window works as ever.
// - Linux (platform/fluidsynth/): the built-in General MIDI synthesizer, FluidSynth, playing
//   through its own PulseAudio stream (PipeWire's PulseAudio server too), or through ALSA where
//   no such server answers. It plays the piano it carries where FluidR3 would, or where no set
//   is installed, and the system's set otherwise. Null, with one line on the terminal, when no
//   sound set is there at all (HARMODEX_SOUND_FONTS, a colon-separated list, names others). It
//   returns without waiting for the synthesizer to set itself up, and messages sent before it
//   is ready are played once it is. While no audio service can be reached it is silent, and it
//   sounds again on the first message after one can; a press that could not sound within half
//   a second is dropped.
// - Windows (platform/winmm/): the MIDI mapper, null when it does not open.
// - The web (platform/web/): FluidSynth in WebAssembly on the page's audio thread, with the
//   site's sound set, which loads after the first diagram; a press before it has arrived plays
//   once it has (of several, the last). Null without a secure context, where the page says why.
std::unique_ptr<TMidiOutput> OpenDefaultMidiOutput();

// Makes OpenDefaultMidiOutput return what the factory makes instead, so that tests can put a
// recording output where the program opens its output. An empty factory restores the
// synthesizer. For the event loop's thread only.
using TMidiOutputFactory = std::function<std::unique_ptr<TMidiOutput>()>;
void SetDefaultMidiOutputFactory(TMidiOutputFactory factory);
// What a test put in place of the default output; empty when none.
const TMidiOutputFactory& DefaultMidiOutputFactory();

// The system's output as the desktop's MIDI backend opens it, which OpenDefaultMidiOutput
// returns when no test put another in its place. Each MIDI backend defines it.
std::unique_ptr<TMidiOutput> OpenSystemMidiOutput();
