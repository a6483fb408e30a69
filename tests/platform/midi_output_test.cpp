// SPDX-License-Identifier: MIT
#include "platform/fluidsynth/synthesizer.h"
#include "support/sound.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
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

std::unique_ptr<TSynthesizer> OpenLoaded(const TSynthesizerOptions& options) {
    auto synthesizer = TSynthesizer::Open(options);
    if (synthesizer && !synthesizer->WaitUntilLoaded())
        return nullptr;
    return synthesizer;
}

template <class Condition> bool WaitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(SynthesizerOpen, DoesNotOpenWithoutASoundSetFile) {
    for (TSynthesizerOptions options : {WithoutAudio(), IntoAlsaNullDevice()}) {
        options.SoundFonts = {"/nonexistent/default-GM.sf2", ""};
        EXPECT_EQ(TSynthesizer::Open(options), nullptr);
        options.SoundFonts = std::vector<std::string>{};
        EXPECT_EQ(TSynthesizer::Open(options), nullptr);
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
    };
    std::vector<Case> cases = {
        {"a file that is no sound set", WithoutAudio()},
        {"a file that is no sound set, with audio", IntoAlsaNullDevice()},
        {"no audio driver opens", {}},
        {"no FluidSynth library", WithoutAudio()},
        {"no FluidSynth library, with audio", IntoAlsaNullDevice()},
    };
    cases[0].options.SoundFonts = cases[1].options.SoundFonts = {notASoundSet.string()};
    cases[2].options.AudioDrivers = {"pulseaudio", "alsa"};
    cases[2].options.Settings = {{"audio.pulseaudio.server", "unix:/nonexistent/pulse/native"},
                                 {"audio.alsa.device", "hw:99"}};
    cases[3].options.Library = cases[4].options.Library = "libharmodex-nonexistent.so.3";

    for (const Case& c : cases) {
        auto synthesizer = TSynthesizer::Open(c.options);
        ASSERT_NE(synthesizer, nullptr) << c.name;
        Press(*synthesizer);
        EXPECT_FALSE(synthesizer->WaitUntilLoaded()) << c.name;
        Press(*synthesizer);
        EXPECT_EQ(Render(*synthesizer, Seconds(0.5)).Peak(), 0.0f) << c.name;
        EXPECT_EQ(synthesizer->ActiveVoices(), 0) << c.name;
        EXPECT_EQ(synthesizer->AudioStarts(), 0) << c.name;
        EXPECT_EQ(synthesizer->SoundFont(), "") << c.name;
    }
    std::filesystem::remove(notASoundSet);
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
    // FluidSynth warns when its event queue overflows; the notes it drops then hang.
    std::vector<std::string> warnings;
    fluid_set_log_function(
        FLUID_WARN,
        [](int, const char* message, void* data) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(message);
        },
        &warnings);
    auto synthesizer = OpenLoaded(WithoutAudio());
    ASSERT_NE(synthesizer, nullptr);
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
        ASSERT_TRUE(WaitFor([&] {
            return synthesizer->AudioStarts() == start && !synthesizer->AudioRunning();
        })) << "press "
            << start;
        // The piano's voices last nearly 30 s; the driver ran until they had all ended.
        EXPECT_GT(synthesizer->RenderedFrames() - before, Seconds(25)) << "press " << start;
        EXPECT_EQ(synthesizer->ActiveVoices(), 0);
    }
}

TEST(Synthesizer, ClosesWhileLoadingAndWhileSounding) {
    TSynthesizer::Open(WithoutAudio()).reset();
    auto synthesizer = OpenLoaded(IntoAlsaNullDevice());
    ASSERT_NE(synthesizer, nullptr);
    Press(*synthesizer);
    ASSERT_TRUE(WaitFor([&] { return synthesizer->ActiveVoices() > 0; }));
    synthesizer.reset();
}

} // namespace
