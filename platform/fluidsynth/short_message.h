// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// One channel message as TMidiOutput packs it: status in bits 0-7, data in bits 8-15 and 16-23.
struct TShortMessage {
    enum class TKind {
        None, // a system message, or no status byte at all
        NoteOff,
        NoteOn, // velocity above 0; a note-on with velocity 0 decodes as a note-off
        KeyPressure,
        Controller,
        ProgramChange,
        ChannelPressure,
        PitchBend,
    };
    TKind Kind = TKind::None;
    int Channel = 0;
    int Data1 = 0;
    int Data2 = 0; // for PitchBend the whole 14-bit value, centre 8192

    // What starts a chord: a program change, or a note that begins to sound.
    bool StartsSound() const { return Kind == TKind::ProgramChange || Kind == TKind::NoteOn; }
};

constexpr TShortMessage DecodeShortMessage(std::uint32_t message) {
    using TKind = TShortMessage::TKind;
    const int status = static_cast<int>(message & 0xFF);
    TShortMessage decoded;
    decoded.Channel = status & 0x0F;
    decoded.Data1 = static_cast<int>((message >> 8) & 0x7F);
    decoded.Data2 = static_cast<int>((message >> 16) & 0x7F);
    switch (status & 0xF0) {
    case 0x80:
        decoded.Kind = TKind::NoteOff;
        break;
    case 0x90:
        decoded.Kind = decoded.Data2 ? TKind::NoteOn : TKind::NoteOff;
        break;
    case 0xA0:
        decoded.Kind = TKind::KeyPressure;
        break;
    case 0xB0:
        decoded.Kind = TKind::Controller;
        break;
    case 0xC0:
        decoded.Kind = TKind::ProgramChange;
        break;
    case 0xD0:
        decoded.Kind = TKind::ChannelPressure;
        break;
    case 0xE0:
        decoded.Kind = TKind::PitchBend;
        decoded.Data1 |= decoded.Data2 << 7;
        decoded.Data2 = 0;
        break;
    default:
        return {};
    }
    return decoded;
}
