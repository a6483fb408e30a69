// SPDX-License-Identifier: MIT
#include "chord/chord.h"
#include "midi/midi.h"
#include "platform/fluidsynth/synthesizer.h"
#include "support/sound.h"

#include <algorithm>
#include <array>
#include <barrier>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A press costs the same rendering however fast presses come: each struck key sounds until it
// is struck again, then releases for about a second. Ten thousand presses make some 170 s of
// rendering on one core, so four synthesizers share them, each on a thread of its own.
constexpr int Synthesizers = 4;
constexpr int PressesEach = 2500;
// Ten presses a second, as fast as a person clicks.
constexpr double PressInterval = 0.1;
constexpr int Selections = RootCount * ChordTypeCount;
// By then every key the chords use has sounded; memory taken after that is growth.
constexpr int WarmUp = 100;
// The walk repeats every 240 presses and strikes every key again each time, so from the third
// walk on the voices repeat too: two walks there show their steady state, and the last two
// must not exceed it.
constexpr int Window = 2 * Selections;
// FluidSynth's default polyphony, which the synthesizer keeps. Reaching it, FluidSynth would
// steal voices, cutting tones short and hiding voices that never end.
constexpr int Polyphony = 256;
constexpr double MostSilenceWait = 60;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory back, up to 256 MB, to catch its use, and FluidSynth's
// parallel mixing frees a block every buffer: resident memory grows though nothing leaks.
// LeakSanitizer looks for leaks there instead.
constexpr bool CheckResidentMemory = false;
#else
constexpr bool CheckResidentMemory = true;
#endif

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

// Renders as an audio driver does, into buffers of its own: the soak itself takes and gives
// back no memory as it goes.
void Play(TSynthesizer& synth, int frames) {
    constexpr int Buffer = 256;
    std::array<float, Buffer> left, right;
    for (int done = 0; done < frames; done += Buffer)
        synth.Render(std::min(Buffer, frames - done), left.data(), right.data());
}

struct TSoak {
    std::unique_ptr<TSynthesizer> Synth;
    int Offset = 0; // where its walk through the selections starts
    int MostEarly = 0;
    int MostLate = 0;
    int Most = 0;
    long MostResident = 0;
    double Silence = -1; // seconds of audio from the last press until no voice was left
};

void Soak(TSoak& soak, std::barrier<>& warmedUp) {
    TSynthesizer& synth = *soak.Synth;
    for (int press = 1; press <= PressesEach; ++press) {
        const int selection = (soak.Offset + press) % Selections;
        PlayChord(synth, selection % RootCount, selection / RootCount);
        Play(synth, Seconds(PressInterval));

        const int voices = synth.ActiveVoices();
        soak.Most = std::max(soak.Most, voices);
        if (press > Window && press <= 2 * Window)
            soak.MostEarly = std::max(soak.MostEarly, voices);
        if (press > PressesEach - Window)
            soak.MostLate = std::max(soak.MostLate, voices);

        if (press == WarmUp) {
            warmedUp.arrive_and_wait(); // the test reads the memory in use
            warmedUp.arrive_and_wait();
        } else if (press % 100 == 0) {
            soak.MostResident = std::max(soak.MostResident, ResidentKilobytes());
        }
    }
    for (int step = 1; step * PressInterval <= MostSilenceWait; ++step) {
        Play(synth, Seconds(PressInterval));
        if (synth.ActiveVoices() == 0) {
            soak.Silence = step * PressInterval;
            break;
        }
    }
}

// Ten thousand presses of the play button, every root with every chord type over and over,
// into the system's synthesizer without audio.
TEST(Soak, TenThousandPressesKeepMemoryAndVoicesLevelAndEndInSilence) {
    std::vector<TSoak> soaks(Synthesizers);
    for (int i = 0; i < Synthesizers; ++i) {
        TSynthesizerOptions options;
        options.AudioDrivers.clear();
        soaks[i].Synth = TSynthesizer::Open(options);
        ASSERT_NE(soaks[i].Synth, nullptr) << "no General MIDI sound set found";
        ASSERT_TRUE(soaks[i].Synth->WaitUntilLoaded());
        soaks[i].Offset = i * Selections / Synthesizers;
    }

    std::barrier warmedUp(Synthesizers + 1);
    std::vector<std::jthread> threads;
    for (TSoak& soak : soaks)
        threads.emplace_back(Soak, std::ref(soak), std::ref(warmedUp));
    warmedUp.arrive_and_wait();
    const long warm = ResidentKilobytes();
    warmedUp.arrive_and_wait();
    threads.clear();
    const long atEnd = ResidentKilobytes();
    long most = atEnd;

    RecordProperty("ResidentKilobytesAfterWarmUp", std::to_string(warm));
    RecordProperty("ResidentKilobytesAtEnd", std::to_string(atEnd));
    for (const TSoak& soak : soaks) {
        SCOPED_TRACE(testing::Message() << "synthesizer starting at selection " << soak.Offset);
        most = std::max(most, soak.MostResident);
        EXPECT_GT(soak.MostEarly, 0);
        EXPECT_LE(soak.MostLate, soak.MostEarly);
        EXPECT_LT(soak.Most, Polyphony);
        EXPECT_GT(soak.Silence, 0) << "voices left after " << MostSilenceWait << " s";
        RecordProperty("MostVoices" + std::to_string(soak.Offset), std::to_string(soak.Most));
        RecordProperty("SilenceSeconds" + std::to_string(soak.Offset),
                       std::to_string(soak.Silence));

        // After it all, a press still sounds at once.
        PlayChord(*soak.Synth, 0, 0);
        EXPECT_GT(Decibels(Render(*soak.Synth, Seconds(0.2)).Peak()), -20);
    }
    RecordProperty("ResidentKilobytesMost", std::to_string(most));
    if (CheckResidentMemory) {
        EXPECT_LT(most - warm, 1024) << "kB resident after " << WarmUp << " presses each: " << warm;
    }
}

} // namespace
