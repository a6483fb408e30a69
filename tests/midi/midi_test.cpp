// SPDX-License-Identifier: MIT
#include "chord/chord.h"
#include "midi/midi.h"
#include "support/recording_midi_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The status is the lowest byte, then the two data bytes: 0x90 + (0x3C << 8) + (0x7F << 16) =
// 0x7F3C90. A wrong packing stops the build.
static_assert(ShortMessage(0x90, 0x3C, 0x7F) == 0x007F3C90);
static_assert(ShortMessage(0xC0, 0, 0) == PianoProgramChange);

constexpr std::uint32_t NoteOn(std::uint32_t key) {
    return ShortMessage(0x90, key, 0x7F);
}

// Keeps the program-wide selection and output as they were before each test.
class Playback : public ::testing::Test {
protected:
    void TearDown() override {
        // Closing twice is allowed, so this also suits tests that have already closed the output.
        CloseMidiOut();
        RootIndex = SavedRoot;
        ChordIndex = SavedChord;
    }
    std::int32_t SavedRoot = RootIndex;
    std::int32_t SavedChord = ChordIndex;
};

struct PressCase {
    const char* name;
    std::int32_t root;
    std::int32_t chordType;
    int presses;
    std::vector<std::uint32_t> messages;
};

TEST_F(Playback, SendsTheProgramChangeThenTheChordsNoteOns) {
    // A key is 60 plus the tone's position, so B maj7's top tone, 22, becomes 82 or 0x52. An
    // invalid selection sends nothing, not even the program change.
    const PressCase cases[] = {
        {"C major", 0, 0, 1, {0xC0, NoteOn(0x3C), NoteOn(0x40), NoteOn(0x43)}},
        {"B maj7, the highest keys",
         11,
         6,
         1,
         {0xC0, NoteOn(0x47), NoteOn(0x4B), NoteOn(0x4E), NoteOn(0x52)}},
        {"9 from C, five tones",
         0,
         16,
         1,
         {0xC0, NoteOn(60), NoteOn(62), NoteOn(64), NoteOn(67), NoteOn(70)}},
        {"C major twice, all of it again",
         0,
         0,
         2,
         {0xC0, NoteOn(60), NoteOn(64), NoteOn(67), 0xC0, NoteOn(60), NoteOn(64), NoteOn(67)}},
        {"no root selected", -1, 0, 1, {}},
        {"no chord type selected", 0, -1, 1, {}},
        {"root past B", 12, 0, 1, {}},
        {"chord type past 6(9)", 0, 20, 1, {}},
    };
    for (const PressCase& c : cases) {
        // Has to exist before OpenMidiOut, which gets its output from the default factory. A new
        // recorder for each case starts with an empty message list.
        TRecordDefaultMidiOutput recorder;
        OpenMidiOut();
        SetRoot(c.root);
        SetChordType(c.chordType);
        for (int i = 0; i < c.presses; ++i)
            PlayChord();
        EXPECT_THAT(recorder.Recording->Messages, ElementsAreArray(c.messages)) << c.name;
        CloseMidiOut();
    }
}

TEST_F(Playback, OpensOnceClosesOnceAndIsQuietWhenClosed) {
    TRecordDefaultMidiOutput recorder;
    // Playing before the output is opened, like playing after it is closed, must leave the
    // recording empty. The second close must not be counted.
    PlayChord();
    OpenMidiOut();
    EXPECT_EQ(recorder.Recording->Opened, 1);
    CloseMidiOut();
    CloseMidiOut();
    PlayChord();
    EXPECT_EQ(recorder.Recording->Closed, 1);
    EXPECT_THAT(recorder.Recording->Messages, IsEmpty());
}

TEST_F(Playback, AnOutputThatDidNotOpenIsHarmless) {
    // The factory yields a null pointer, as for an output that could not be opened.
    SetDefaultMidiOutputFactory([] { return std::unique_ptr<TMidiOutput>(); });
    OpenMidiOut();
    EXPECT_EQ(MidiOut, nullptr);
    PlayChord();
    CloseMidiOut();
    CloseMidiOut();
    // Takes the failing factory away again, since it is global and would reach later tests.
    SetDefaultMidiOutputFactory({});
}

} // namespace
