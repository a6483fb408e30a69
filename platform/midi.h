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

// Opens the system's default MIDI output: the built-in General MIDI synthesizer, playing
// through the desktop's audio. Returns null when no sound set is installed. It returns without
// waiting for the synthesizer to set itself up; messages sent before it is ready are played
// once it is, and when it finds it cannot sound (no synthesizer library, no sound set that
// loads, no audio service reachable) it stays silent.
std::unique_ptr<TMidiOutput> OpenDefaultMidiOutput();

// Makes OpenDefaultMidiOutput return what the factory makes instead, so that tests can put a
// recording output where the program opens its output. An empty factory restores the
// synthesizer. For the event loop's thread only.
using TMidiOutputFactory = std::function<std::unique_ptr<TMidiOutput>()>;
void SetDefaultMidiOutputFactory(TMidiOutputFactory factory);
