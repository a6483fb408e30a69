// SPDX-License-Identifier: MIT
#pragma once

#include "platform/midi.h"

#include <cstdint>
#include <memory>

// The program's MIDI output: null while it is not open, and when no output could be opened.
extern std::unique_ptr<TMidiOutput> MidiOut;

// A channel message as the output takes it: velocity x 65536 + key x 256 + status.
constexpr std::uint32_t ShortMessage(std::uint32_t status, std::uint32_t data1,
                                     std::uint32_t data2) {
    return data2 * 65536 + data1 * 256 + status;
}

// Program 0, the acoustic grand piano, on channel 1.
inline constexpr std::uint32_t PianoProgramChange = 0x000000C0;
// Note-on on channel 1.
inline constexpr std::uint32_t NoteOnStatus = 0x90;
// Position 0, the lower C of the diagram, is middle C.
inline constexpr std::int32_t BaseKey = 60;
inline constexpr std::int32_t Velocity = 127;

// Opens the system's default output into MidiOut.
void OpenMidiOut();
// Plays the selected chord on MidiOut, if it is open.
void PlayChord();
// Sends a chord back to back: the program change, then a note-on for every tone, root first.
// A chord outside the tables sends nothing. No note-off, ever: the piano's tones die away.
void PlayChord(TMidiOutput& out, std::int32_t root, std::int32_t chordType);
// Closes MidiOut; closing again does nothing.
void CloseMidiOut();
