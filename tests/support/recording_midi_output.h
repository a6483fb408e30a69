// SPDX-License-Identifier: MIT
#pragma once

#include "platform/midi.h"

#include <cstdint>
#include <memory>
#include <vector>

// What recording outputs received, in order, and how many of them were opened and closed.
// Shared, so that a test can read it after the program has taken the output and freed it.
struct TMidiRecording {
    std::vector<std::uint32_t> Messages;
    int Opened = 0;
    int Closed = 0;
};

class TRecordingMidiOutput final : public TMidiOutput {
public:
    explicit TRecordingMidiOutput(std::shared_ptr<TMidiRecording> recording)
        : Recording(std::move(recording)) {
        ++Recording->Opened;
    }
    ~TRecordingMidiOutput() override { ++Recording->Closed; }

    void ShortMsg(std::uint32_t message) override { Recording->Messages.push_back(message); }

    std::shared_ptr<TMidiRecording> Recording;
};

// While it lives, the program's default MIDI output is a recording one that writes into
// Recording.
class TRecordDefaultMidiOutput {
public:
    TRecordDefaultMidiOutput() {
        SetDefaultMidiOutputFactory(
            [recording = Recording] { return std::make_unique<TRecordingMidiOutput>(recording); });
    }
    ~TRecordDefaultMidiOutput() { SetDefaultMidiOutputFactory({}); }
    TRecordDefaultMidiOutput(const TRecordDefaultMidiOutput&) = delete;
    TRecordDefaultMidiOutput& operator=(const TRecordDefaultMidiOutput&) = delete;

    std::shared_ptr<TMidiRecording> Recording = std::make_shared<TMidiRecording>();
};
