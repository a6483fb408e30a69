// SPDX-License-Identifier: MIT
// Chords played on the Linux system output, the embedded synthesizer, as the user hears them.
#include "chord/chord.h"
#include "midi/midi.h"
#include "platform/fluidsynth/synthesizer.h"
#include "support/sound.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The system's synthesizer without audio, rendered by the test. The set-up installs a General
// MIDI sound set, so not finding one is a failure.
class PlayedChord : public ::testing::Test {
protected:
    void SetUp() override {
        TSynthesizerOptions options;
        options.AudioDrivers.clear();
        Synth = TSynthesizer::Open(options);
        ASSERT_NE(Synth, nullptr) << "no General MIDI sound set found";
        ASSERT_TRUE(Synth->WaitUntilLoaded());
    }
    std::unique_ptr<TSynthesizer> Synth;
};

TEST_F(PlayedChord, CMajorSoundsItsThreeTones) {
    PlayChord(*Synth, 0, 0);
    const TSound sound = Render(*Synth, Seconds(0.5));
    const double control = sound.Level(311.13); // E flat, between the chord's C and E
    for (const double tone : {261.63, 329.63, 392.00})
        EXPECT_GT(Decibels(sound.Level(tone)), Decibels(control) + 20) << tone << " Hz";
    EXPECT_GT(Decibels(sound.Peak()), -12) << Synth->SoundFont();
    EXPECT_LT(Decibels(sound.Peak()), -1) << Synth->SoundFont();
}

TEST_F(PlayedChord, NoChordReachesFullScale) {
    float loudest = 0;
    for (std::int32_t root = 0; root < RootCount; ++root)
        for (std::int32_t type = 0; type < ChordTypeCount; ++type) {
            PlayChord(*Synth, root, type);
            loudest = std::max(loudest, Render(*Synth, Seconds(0.3)).Peak());
            Synth->ShortMsg(ShortMessage(0xB0, 120, 0)); // all sound off
            Render(*Synth, Seconds(1));
        }
    EXPECT_LT(Decibels(loudest), -1) << Synth->SoundFont();
}

TEST_F(PlayedChord, RapidPressesKeepTheVoicesBoundedAndAllEnd) {
    // Ten presses a second: every press cuts the same keys' voices short, so their number
    // levels off instead of growing with the presses.
    int mostEarly = 0, mostLate = 0;
    for (int press = 0; press < 1000; ++press) {
        PlayChord(*Synth, 0, 16);
        Render(*Synth, Seconds(0.1));
        int& most = press < 500 ? mostEarly : mostLate;
        most = std::max(most, Synth->ActiveVoices());
    }
    EXPECT_GT(mostEarly, 0);
    EXPECT_LE(mostLate, mostEarly);
    Render(*Synth, Seconds(60));
    EXPECT_EQ(Synth->ActiveVoices(), 0);
}

} // namespace
