// SPDX-License-Identifier: MIT
// The synthesizer's sound as it reaches a private PulseAudio server, heard on the null sink's
// monitor: no dropouts, a buffer that grows after one, no press played late, and sound again
// after whatever the server does.
#include "audio/pulse.h"
#include "support/sound.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace audio;

struct TSession {
    TPulseServer Server;
    TRecorder Recorder;
    std::unique_ptr<TSynthesizer> Synthesizer;

    // Starts the server, unless told not to, then opens the synthesizer and waits for its
    // sound set.
    ::testing::AssertionResult Start(bool server = true) {
        if (server && !StartServer())
            return ::testing::AssertionFailure() << "no server: " << Server.Log();
        Synthesizer = TSynthesizer::Open(TSynthesizerOptions{});
        if (!Synthesizer || !Synthesizer->WaitUntilLoaded())
            return ::testing::AssertionFailure() << "no synthesizer";
        return ::testing::AssertionSuccess();
    }
    bool StartServer() {
        Recorder.Stop();
        return Server.Start() && Recorder.Start(Server.Monitor());
    }
    THeard PressAndListen(int chord = 0) {
        const std::int64_t at = Recorder.Frames();
        Press(*Synthesizer, Chords()[static_cast<std::size_t>(chord)]);
        return Listen(Recorder, at);
    }
};

// The server stopped for a tenth of a second while a chord sounds: the stream runs dry, however
// idle or busy the machine is. It grows its buffer, keeps it for the streams after it, and the
// presses after that hold no silent run that the stream let pass: one it was told of grows the
// buffer again. PipeWire's PulseAudio server does not always tell the stream that it ran dry,
// so there the fault cannot be forced.
TEST(Underrun, TheBufferGrowsAndThePressesAfterItHoldNoSilentRun) {
    TSession session;
    if (session.Server.Name() == "pipewire")
        GTEST_SKIP() << "PipeWire's PulseAudio server does not always tell a stream that it ran "
                        "dry while the server was stopped";
    ASSERT_TRUE(session.Start());
    TSynthesizer& synthesizer = *session.Synthesizer;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(session.PressAndListen().Sounded);
    // A busy machine may have made it grow already, even up to its most.
    const int growthsBefore = synthesizer.BufferGrowths();
    const int framesBefore = synthesizer.BufferFrames();
    const auto full = [&] { return synthesizer.BufferFrames() >= TSynthesizer::MostBufferFrames; };
    session.Server.Pause();
    std::this_thread::sleep_for(100ms);
    session.Server.Resume();
    EXPECT_TRUE(
        WaitFor([&] { return synthesizer.BufferGrowths() > growthsBefore || full(); }, Patience))
        << "the stream did not grow its buffer after it ran dry";
    EXPECT_TRUE(synthesizer.BufferFrames() > framesBefore || full());
    EXPECT_GE(synthesizer.BufferGrowths(), 1);
    EXPECT_TRUE(WaitFor([&] { return !synthesizer.AudioRunning(); }, 60s));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("harmodex: the audio ran dry; its buffer grows to "), std::string::npos)
        << said;

    const int grown = synthesizer.BufferFrames();
    int growths = synthesizer.BufferGrowths();
    const TRun run = PressInTurn(
        synthesizer, session.Server, session.Recorder, 10, [&](int press, const THeard& heard) {
            EXPECT_TRUE(heard.Sounded) << "press " << press + 1;
            const bool answered = synthesizer.BufferGrowths() > growths ||
                                  synthesizer.BufferFrames() >= TSynthesizer::MostBufferFrames;
            growths = synthesizer.BufferGrowths();
            if (!answered) {
                EXPECT_EQ(heard.SilentRuns, 0)
                    << "press " << press + 1 << ": a silent run of " << heard.LongestSilentRun
                    << " samples, with a buffer of " << synthesizer.BufferFrames() << " frames";
            }
        });
    EXPECT_GE(synthesizer.BufferFrames(), grown) << "a new stream keeps the grown buffer";
    EXPECT_GE(synthesizer.AudioStarts(), 5) << "half the presses started a stream of their own";
}

// The level of a key's fundamental in the half second of the recording from `from` on.
double KeyLevel(TRecorder& recorder, std::int64_t from, int key) {
    const std::vector<std::int16_t> frames = recorder.Take(from, TSynthesizer::SampleRate / 2);
    TSound sound;
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        sound.Left.push_back(static_cast<float>(frames[i]) / 32768);
        sound.Right.push_back(static_cast<float>(frames[i + 1]) / 32768);
    }
    return sound.Level(440 * std::pow(2.0, (key - 69) / 12.0));
}

// Presses made while the server hangs are not all played at once when it answers again: one
// that waited half a second is dropped, and of several only the last may sound.
TEST(StalePresses, OnlyTheLastFreshPressSoundsOnceTheHungServerAnswers) {
    struct Case {
        const char* name;
        int earlier;                     // presses of B major seventh, a tenth of a second apart
        std::chrono::milliseconds after; // the server hangs on this long
        bool last;                       // then one of C major, just before the server answers
    };
    const Case cases[] = {
        {"one press a second before the server answered", 1, 1s, false},
        {"nine presses, then one just before the server answered", 9, 0ms, true},
    };
    const std::vector<int>& late = Chords()[1];
    const std::vector<int>& last = Chords()[0];
    for (const Case& c : cases) {
        TSession session;
        ASSERT_TRUE(session.Start()) << c.name;
        TSynthesizer& synthesizer = *session.Synthesizer;
        ASSERT_TRUE(session.PressAndListen().Sounded) << c.name;
        synthesizer.ShortMsg(AllSoundOff);
        ASSERT_TRUE(WaitFor([&] { return !synthesizer.AudioRunning(); }, 60s)) << c.name;
        const int starts = synthesizer.AudioStarts();

        session.Server.Pause();
        for (int press = 0; press < c.earlier; ++press) {
            Press(synthesizer, late);
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(c.after);
        if (c.last)
            Press(synthesizer, last);
        session.Server.Resume();
        const std::int64_t at = session.Recorder.Frames();
        ASSERT_TRUE(WaitFor([&] { return synthesizer.AudioStarts() > starts; }, 20s))
            << c.name << ": the presses opened no stream once the server answered";
        const THeard heard = Listen(session.Recorder, at, 2s);
        EXPECT_EQ(heard.Sounded, c.last) << c.name;
        if (!c.last || !heard.Sounded)
            continue;
        const auto onset =
            at + static_cast<std::int64_t>(heard.Delay * TSynthesizer::SampleRate / 1000);
        WaitFor([&] { return session.Recorder.Frames() >= onset + TSynthesizer::SampleRate; }, 10s);
        const double heardLast = Decibels(KeyLevel(session.Recorder, onset, last[0]));
        for (const int key : {late[0], late[1]})
            EXPECT_LT(Decibels(KeyLevel(session.Recorder, onset, key)), heardLast - 20)
                << c.name << ": key " << key << " of the presses made earlier sounded late";
    }
}

TEST(Recovery, SoundsAgainAfterTheServerRestartedWhileAChordSounded) {
    TSession session;
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.PressAndListen().Sounded);
    ASSERT_TRUE(session.Synthesizer->AudioRunning());
    session.Server.Stop();
    ASSERT_TRUE(session.StartServer()) << session.Server.Log();
    EXPECT_TRUE(session.PressAndListen(1).Sounded);
    EXPECT_TRUE(session.PressAndListen(2).Sounded);
}

TEST(Recovery, SoundsOnceTheServerHasStartedAfterTheSynthesizer) {
    TSession session;
    ASSERT_TRUE(session.Start(false)) << "the sound set loads without a server";
    Press(*session.Synthesizer, Chords()[0]);
    ASSERT_TRUE(WaitFor([&] { return session.Synthesizer->AudioAttempts() >= 1; }, Patience));
    EXPECT_FALSE(session.Synthesizer->AudioRunning());
    ASSERT_TRUE(session.StartServer()) << session.Server.Log();
    EXPECT_TRUE(session.PressAndListen(1).Sounded);
}

TEST(Recovery, ClosesAtOnceWhileTheServerHangs) {
    TSession session;
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.PressAndListen().Sounded);
    session.Server.Pause();
    // Pressed into the hung stream, then closed.
    Press(*session.Synthesizer, Chords()[1]);
    const auto start = Clock::now();
    session.Synthesizer.reset();
    EXPECT_LT(Clock::now() - start, 5s);
    session.Server.Resume();
}

TEST(Recovery, SoundsAgainAfterTheServerHungAndCameBack) {
    TSession session;
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.PressAndListen().Sounded);
    session.Server.Pause();
    ASSERT_TRUE(WaitFor([&] { return !session.Synthesizer->AudioRunning(); }, Patience))
        << "a driver that no longer renders counts as gone";
    session.Server.Resume();
    EXPECT_TRUE(session.PressAndListen(2).Sounded);
}

// The piano's tones fall below -90 dBFS well within the bound, however busy the machine.
TEST(Idle, TheStreamLeavesTheServerWithinAMinuteOfAPress) {
    TSession session;
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.PressAndListen().Sounded);
    EXPECT_EQ(session.Server.Players(), 1);
    EXPECT_TRUE(WaitFor([&] { return session.Server.Players() == 0; }, 60s));
    EXPECT_EQ(session.Synthesizer->ActiveVoices(), 0) << "the inaudible voices are let go";
}

} // namespace
