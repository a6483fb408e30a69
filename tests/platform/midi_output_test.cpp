// SPDX-License-Identifier: MIT
#include "platform/fluidsynth/synthesizer.h"
#include "support/sound.h"
#include "support/wait.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fluidsynth.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t ProgramChange = 0xC0;

constexpr std::uint32_t NoteOn(std::uint32_t key, std::uint32_t velocity = 127) {
    return 0x90 | key << 8 | velocity << 16;
}

void Press(TMidiOutput& out) {
    out.ShortMsg(ProgramChange);
    for (const std::uint32_t key : {60, 62, 64, 67, 70})
        out.ShortMsg(NoteOn(key));
}

TSynthesizerOptions WithoutAudio() {
    TSynthesizerOptions options;
    options.AudioDrivers.clear();
    return options;
}

// ALSA's null device takes the sound as fast as it is rendered, so a chord runs its course in
// well under a second.
TSynthesizerOptions IntoAlsaNullDevice() {
    TSynthesizerOptions options;
    options.AudioDrivers = {"alsa"};
    options.Settings = {{"audio.alsa.device", "null"}};
    return options;
}

using namespace std::chrono_literals;

std::string NoSoundSetLine(const std::string& tried) {
    return "harmodex: no readable General MIDI sound set (tried " + tried +
           "): Play stays silent until one is installed, such as Debian's fluid-soundfont-gm\n";
}

// Told on the terminal, naming what was tried and where a set comes from.
TEST(SynthesizerOpen, DoesNotOpenWithoutASoundSetFile) {
    for (TSynthesizerOptions options : {WithoutAudio(), IntoAlsaNullDevice()}) {
        ::testing::internal::CaptureStderr();
        options.SoundFonts = {"/nonexistent/default-GM.sf2", ""};
        EXPECT_EQ(TSynthesizer::Open(options), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  NoSoundSetLine("/nonexistent/default-GM.sf2, "));
        ::testing::internal::CaptureStderr();
        options.SoundFonts = std::vector<std::string>{};
        EXPECT_EQ(TSynthesizer::Open(options), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), NoSoundSetLine("no file given"));
    }
}

// What only the worker can find out: the output opens, then stays silent for good, and closes
// cleanly.
TEST(SynthesizerOpen, StaysSilentWhenItCannotSound) {
    const auto notASoundSet = std::filesystem::temp_directory_path() / "harmodex-text.sf2";
    std::ofstream(notASoundSet) << "not a sound set\n";
    struct Case {
        const char* name;
        TSynthesizerOptions options;
        std::string said; // on the terminal, once
    };
    const std::string noSoundSet = NoSoundSetLine(notASoundSet.string());
    const std::string noLibrary =
        "harmodex: no FluidSynth library (libharmodex-nonexistent.so.3): Play stays silent until "
        "it is installed, such as Debian's libfluidsynth3\n";
    std::vector<Case> cases = {
        {"a file that is no sound set", WithoutAudio(), noSoundSet},
        {"a file that is no sound set, with audio", IntoAlsaNullDevice(), noSoundSet},
        {"no FluidSynth library", WithoutAudio(), noLibrary},
        {"no FluidSynth library, with audio", IntoAlsaNullDevice(), noLibrary},
    };
    cases[0].options.SoundFonts = cases[1].options.SoundFonts = {notASoundSet.string()};
    cases[2].options.Library = cases[3].options.Library = "libharmodex-nonexistent.so.3";

    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        auto synthesizer = TSynthesizer::Open(c.options);
        ASSERT_NE(synthesizer, nullptr) << c.name;
        Press(*synthesizer);
        EXPECT_FALSE(synthesizer->WaitUntilLoaded()) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said) << c.name;
        Press(*synthesizer);
        EXPECT_EQ(Render(*synthesizer, Seconds(0.5)).Peak(), 0.0f) << c.name;
        EXPECT_EQ(synthesizer->ActiveVoices(), 0) << c.name;
        EXPECT_EQ(synthesizer->AudioStarts(), 0) << c.name;
        EXPECT_EQ(synthesizer->SoundFont(), "") << c.name;
    }
    std::filesystem::remove(notASoundSet);
}

// No audio now is no reason to give up: the sound set loads, and every press tries the drivers
// again; the terminal hears of it once.
TEST(SynthesizerOpen, WithoutAudioLoadsAndTriesAgainOnEveryPress) {
    TSynthesizerOptions options;
    options.Settings = {{"audio.pulseaudio.server", "unix:/nonexistent/pulse/native"},
                        {"audio.alsa.device", "hw:99"}};
    ::testing::internal::CaptureStderr();
    auto synthesizer = TSynthesizer::Open(options);
    ASSERT_NE(synthesizer, nullptr);
    EXPECT_TRUE(synthesizer->WaitUntilLoaded());
    EXPECT_NE(synthesizer->SoundFont(), "");
    for (int press = 1; press <= 3; ++press) {
        Press(*synthesizer);
        EXPECT_TRUE(WaitFor([&] { return synthesizer->AudioAttempts() == press; }, 60s))
            << "press " << press;
    }
    synthesizer.reset();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "harmodex: no audio output (PulseAudio, ALSA): Play stays silent until one "
                    "is available\n");
}

// A message that finds the queue full is dropped; the queue takes messages again once a buffer
// has been rendered.
TEST(Synthesizer, DropsWhatAFullQueueCannotTake) {
    auto synthesizer = OpenLoaded(WithoutAudio());
    ASSERT_NE(synthesizer, nullptr);
    for (std::size_t i = 0; i < TSynthesizer::QueueCapacity; ++i)
        synthesizer->ShortMsg(ProgramChange);
    synthesizer->ShortMsg(NoteOn(69));
    EXPECT_LT(Render(*synthesizer, Seconds(1)).Peak(), 1e-4f);
    synthesizer->ShortMsg(NoteOn(69));
    EXPECT_GT(Render(*synthesizer, Seconds(0.5)).Peak(), 0.01f);
}

TEST(Synthesizer, PlaysWhatArrivedWhileTheSoundSetLoaded) {
    auto synthesizer = TSynthesizer::Open(WithoutAudio());
    ASSERT_NE(synthesizer, nullptr);
    synthesizer->ShortMsg(ProgramChange);
    synthesizer->ShortMsg(NoteOn(69));
    ASSERT_TRUE(synthesizer->WaitUntilLoaded());
    const TSound sound = Render(*synthesizer, Seconds(0.5));
    EXPECT_GT(Decibels(sound.Level(440)), Decibels(sound.Level(466.16)) + 20);
}

TEST(Synthesizer, ANoteOffEndsTheNote) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> off;
        bool ends;
    };
    const Case cases[] = {
        {"note-off", {0x80 | 60 << 8 | 64 << 16}, true},
        {"note-on with velocity 0", {NoteOn(60, 0)}, true},
        {"note-off for another key", {0x80 | 61 << 8 | 64 << 16}, false},
        {"nothing: the piano still sounds", {}, false},
    };
    for (const Case& c : cases) {
        auto synthesizer = OpenLoaded(WithoutAudio());
        ASSERT_NE(synthesizer, nullptr);
        synthesizer->ShortMsg(ProgramChange);
        synthesizer->ShortMsg(NoteOn(60));
        Render(*synthesizer, Seconds(0.5));
        for (const std::uint32_t message : c.off)
            synthesizer->ShortMsg(message);
        Render(*synthesizer, Seconds(3));
        EXPECT_EQ(synthesizer->ActiveVoices() == 0, c.ends) << c.name;
    }
}

TEST(Synthesizer, ABurstOfPressesWithNothingRenderedOverflowsNothing) {
    auto synthesizer = OpenLoaded(WithoutAudio());
    ASSERT_NE(synthesizer, nullptr);
    // FluidSynth warns when its event queue overflows; the notes it drops then hang. Set after
    // loading, which silences FluidSynth's log.
    std::vector<std::string> warnings;
    fluid_set_log_function(
        FLUID_WARN,
        [](int, const char* message, void* data) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(message);
        },
        &warnings);
    for (int press = 0; press < 1000; ++press)
        Press(*synthesizer);
    const float peak = Render(*synthesizer, Seconds(2)).Peak();
    Render(*synthesizer, Seconds(60));
    const int voices = synthesizer->ActiveVoices();
    fluid_set_log_function(FLUID_WARN, fluid_default_log_function, nullptr);

    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(voices, 0);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& warning) {
                                return warning.find("Ringbuffer full") != std::string::npos;
                            }),
              0);
}

TEST(AudioDriver, StartsForAMessageAndStopsOnceTheSoundHasEnded) {
    auto synthesizer = OpenLoaded(IntoAlsaNullDevice());
    ASSERT_NE(synthesizer, nullptr);
    EXPECT_FALSE(synthesizer->AudioRunning());
    EXPECT_EQ(synthesizer->AudioStarts(), 0);

    for (int start = 1; start <= 2; ++start) {
        const std::int64_t before = synthesizer->RenderedFrames();
        Press(*synthesizer);
        ASSERT_TRUE(WaitFor(
            [&] { return synthesizer->AudioStarts() == start && !synthesizer->AudioRunning(); },
            60s))
            << "press " << start;
        // The piano's voices last nearly 30 s, audible for about 15: the driver ran until the
        // sound had died away, then let the voices go. (The null device takes sound faster than
        // it plays, so how soon after that it stopped shows on a real sink only.)
        EXPECT_GT(synthesizer->RenderedFrames() - before, Seconds(10)) << "press " << start;
        EXPECT_EQ(synthesizer->ActiveVoices(), 0);
    }
}

// As long as the audio tests give closing while the server hangs.
constexpr auto CloseBound = 5s;

TEST(Synthesizer, ClosesWhileLoadingAndWhileSounding) {
    auto loading = TSynthesizer::Open(WithoutAudio());
    ASSERT_NE(loading, nullptr);
    auto start = std::chrono::steady_clock::now();
    loading.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, CloseBound) << "while loading";

    auto synthesizer = OpenLoaded(IntoAlsaNullDevice());
    ASSERT_NE(synthesizer, nullptr);
    // The null device takes sound as fast as the real-time audio thread makes it: on a busy
    // machine a chord can sound and end before this thread looks again. Pressed again whenever
    // that happened, the audio is caught running.
    int presses = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (synthesizer->AudioRunning())
                return true;
            if (synthesizer->AudioStarts() == presses && !synthesizer->AudioRunning()) {
                Press(*synthesizer);
                ++presses;
            }
            return false;
        },
        60s));
    start = std::chrono::steady_clock::now();
    synthesizer.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, CloseBound) << "while sounding";
}

} // namespace
