// SPDX-License-Identifier: MIT
#include "midi.h"

#include "chord/chord.h"

std::unique_ptr<TMidiOutput> MidiOut;

void OpenMidiOut() {
    // The new output is opened before the assignment releases one already held.
    MidiOut = OpenDefaultMidiOutput();
}

void PlayChord() {
    if (MidiOut)
        PlayChord(*MidiOut, RootIndex, ChordIndex);
}

void PlayChord(TMidiOutput& out, std::int32_t root, std::int32_t chordType) {
    const TChordTones tones = ChordTones(root, chordType);
    if (tones.empty())
        return;
    out.ShortMsg(PianoProgramChange);
    // For C major the keys are 60, 64 and 67, the first message being 0x7F3C90; the highest
    // position, 22, gives key 82, within MIDI's limit of 127.
    for (const std::int32_t position : tones)
        out.ShortMsg(ShortMessage(NoteOnStatus, static_cast<std::uint32_t>(BaseKey + position),
                                  static_cast<std::uint32_t>(Velocity)));
}

void CloseMidiOut() {
    MidiOut.reset();
}
