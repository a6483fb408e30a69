// SPDX-License-Identifier: MIT
// The synthesizer's reading of packed channel messages.
#include "platform/fluidsynth/short_message.h"

#include <gtest/gtest.h>

namespace {

using TKind = TShortMessage::TKind;

// Runs DecodeShortMessage over a table of packed messages and compares what it reads with each
// row. The status byte lies in the lowest eight bits, its high half giving the kind and its low
// half the channel, and the two data bytes follow above it. A note-on of velocity 0 is expected as
// a note-off.
TEST(ShortMessage, DecodesEveryChannelMessage) {
    struct Case {
        const char* name;
        std::uint32_t message;
        TKind kind;
        // A pitch bend puts its whole 14-bit value in data1, the first data byte being the low
        // seven bits: 0x00 + (0x40 << 7) = 8192, with data2 left 0.
        int channel, data1, data2;
        // Not the same as being a note-on: a program change is expected to answer true as well.
        bool startsSound;
    };
    const Case cases[] = {
        {"note-on", 0x90 | 60 << 8 | 127 << 16, TKind::NoteOn, 0, 60, 127, true},
        {"note-on, velocity 0", 0x93 | 60 << 8, TKind::NoteOff, 3, 60, 0, false},
        {"note-off", 0x8F | 61 << 8 | 64 << 16, TKind::NoteOff, 15, 61, 64, false},
        {"key pressure", 0xA1 | 62 << 8 | 5 << 16, TKind::KeyPressure, 1, 62, 5, false},
        {"all sound off", 0xB0 | 120 << 8, TKind::Controller, 0, 120, 0, false},
        {"program change", 0xC9 | 5 << 8, TKind::ProgramChange, 9, 5, 0, true},
        {"channel pressure", 0xD2 | 9 << 8, TKind::ChannelPressure, 2, 9, 0, false},
        {"pitch bend, centre", 0xE0 | 0x00 << 8 | 0x40 << 16, TKind::PitchBend, 0, 8192, 0, false},
        {"pitch bend, top", 0xE4 | 0x7F << 8 | 0x7F << 16, TKind::PitchBend, 4, 16383, 0, false},
        // Data bytes have seven bits; what lies above them, or above the message, is not read.
        {"high data bits", 0x90 | 0xBC << 8 | 0xFF << 16 | 0xFFu << 24, TKind::NoteOn, 0, 60, 127,
         true},
        {"system message", 0xF8, TKind::None, 0, 0, 0, false},
        {"sysex start", 0xF0 | 1 << 8, TKind::None, 0, 0, 0, false},
        {"no status byte", 0x3C, TKind::None, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const TShortMessage m = DecodeShortMessage(c.message);
        EXPECT_EQ(m.Kind, c.kind) << c.name;
        EXPECT_EQ(m.StartsSound(), c.startsSound) << c.name;
        // For None only the kind and StartsSound are checked; the zeros in those rows are fillers.
        if (c.kind == TKind::None)
            continue;
        EXPECT_EQ(m.Channel, c.channel) << c.name;
        EXPECT_EQ(m.Data1, c.data1) << c.name;
        EXPECT_EQ(m.Data2, c.data2) << c.name;
    }
}

} // namespace
