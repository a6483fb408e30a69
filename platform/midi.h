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
// test put in its place. On Linux: the built-in General MIDI synthesizer, playing through the
// desktop's audio, null when no sound set is installed; it returns without waiting for the
// synthesizer to set itself up, and messages sent before it is ready are played once it is.
// While no audio service can be reached it is silent, and it sounds again on the first message
// after one can. On Windows: the MIDI mapper, null when it does not open.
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
