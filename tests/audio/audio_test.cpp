// SPDX-License-Identifier: MIT
// The synthesizer's sound as it reaches a private PulseAudio server, heard on the null sink's
// monitor: no dropouts, and sound again after whatever the server does.
#include "audio/pulse.h"

#include <cstdint>
#include <fstream>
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

// The share of the machine's CPU time that a virtual machine's host took for itself (the
// "steal" of /proc/stat) since the meter was made or last read.
class THostSteal {
public:
    THostSteal() { Read(Total, Steal); }

    double Fraction() {
        std::uint64_t total = 0, steal = 0;
        Read(total, steal);
        const double fraction =
            total > Total ? static_cast<double>(steal - Steal) / static_cast<double>(total - Total)
                          : 0.0;
        Total = total;
        Steal = steal;
        return fraction;
    }

private:
    static void Read(std::uint64_t& total, std::uint64_t& steal) {
        std::ifstream stat("/proc/stat");
        std::string cpu;
        stat >> cpu; // the line of all processors: user nice system idle iowait irq softirq steal
        std::uint64_t field = 0;
        total = steal = 0;
        for (int i = 0; i < 8 && stat >> field; ++i) {
            total += field;
            if (i == 7)
                steal = field;
        }
    }

    std::uint64_t Total = 0;
    std::uint64_t Steal = 0;
};

// Above this share of stolen time the host, not the program, decides whether a buffer comes in
// time: here it was 24 % at times, with the machine idle, and any stream then drops out.
constexpr double HostStealLimit = 0.05;

// Thirty presses in a row must all sound without a silent run. A buffer that underruns as a rule
// (the old 384-frame buffer: 3 chords of 12) drops out in every round; a virtual machine's host
// that takes the cores away for a moment starves any stream now and then, so up to three rounds
// are played, and rounds during which the host took more than HostStealLimit of the CPU time say
// nothing about the program. When every round was such a one, the machine cannot judge.
void ExpectNoDropouts(bool busy) {
    TSession session;
    ASSERT_TRUE(session.Start());
    std::unique_ptr<TLoad> load;
    if (busy)
        load = std::make_unique<TLoad>();
    std::string dropouts;
    bool judged = false;
    for (int round = 1; round <= 3; ++round) {
        THostSteal host;
        const TRun run =
            PressInTurn(*session.Synthesizer, session.Server, session.Recorder, 30,
                        [&](int press, const THeard& heard) {
                            EXPECT_TRUE(heard.Sounded) << "press " << press + 1;
                            if (heard.SilentRuns != 0)
                                dropouts += "\n  round " + std::to_string(round) + ", press " +
                                            std::to_string(press + 1) + ": a silent run of " +
                                            std::to_string(heard.LongestSilentRun) + " samples";
                        });
        if (run.WithDropouts == 0)
            return;
        const double stolen = host.Fraction();
        judged = judged || stolen <= HostStealLimit;
        dropouts += "\n  (round " + std::to_string(round) + ": the host took " +
                    std::to_string(static_cast<int>(stolen * 100 + 0.5)) + " % of the CPU time)";
    }
    if (!judged)
        GTEST_SKIP() << "the virtual machine's host took more than "
                     << static_cast<int>(HostStealLimit * 100)
                     << " % of the CPU time in every round, so dropouts cannot be told apart "
                        "from its own:"
                     << dropouts;
    ADD_FAILURE() << "every round of 30 presses dropped out:" << dropouts;
}

TEST(Dropouts, NoneOnAnIdleMachine) {
    ExpectNoDropouts(false);
}

TEST(Dropouts, NoneWithEveryCoreBusy) {
    ExpectNoDropouts(true);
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

TEST(Idle, TheStreamLeavesTheServerWithinTwentySecondsOfAPress) {
    TSession session;
    ASSERT_TRUE(session.Start());
    const auto pressed = Clock::now();
    ASSERT_TRUE(session.PressAndListen().Sounded);
    EXPECT_EQ(session.Server.Players(), 1);
    EXPECT_TRUE(WaitFor([&] { return session.Server.Players() == 0; }, 25s));
    EXPECT_LT(Clock::now() - pressed, 20s) << "the piano's tones fall below -90 dBFS by then";
    EXPECT_EQ(session.Synthesizer->ActiveVoices(), 0) << "the inaudible voices are let go";
}

} // namespace
