// SPDX-License-Identifier: MIT
// The time from a click on the play button to the first audible frame the synthesizer renders,
// in the real window with the real synthesizer and audio stream. The rendering is watched where
// the synthesizer's PulseAudio stream hands each rendered buffer to the server, right after
// rendering it: this program defines pa_stream_write itself and exports it, so the synthesizer,
// which loads libpulse at run time, calls it instead of libpulse's, which it then calls. The
// program's own code runs unchanged.
//
// Each round measures two presses: one after the audio driver has stopped, as after a pause,
// and one while it still runs. Between presses the sounding chord is cut short with All Sound
// Off, so that each press starts from silence, and the press waits a random 0-12 ms, so that
// it falls anywhere within the driver's cycle. The second press comes once the stream has run
// for a while: a null sink takes a long first block when a stream starts and asks for no more
// data until it has passed, which would hold the rendering thread up to 2 s.
//   harmodex_play_latency [rounds, default 20]
#include "app/main.h"
#include "midi/midi.h"
#include "platform/application.h"
#include "platform/fluidsynth/synthesizer.h"
#include "platform/qt/peers.h"
#include "support/wait.h"

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <optional>
#include <pulse/stream.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The smallest step of 16-bit audio, as the synthesizer itself counts silence.
constexpr float Audible = 1.0f / 32768;
constexpr std::uint32_t AllSoundOff = ShortMessage(0xB0, 120, 0);
constexpr auto SteadyStream = 2500ms;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Set on the GUI thread at the click, on the rendering thread at the first audible buffer after
// it; 0 while not yet.
std::atomic<std::int64_t> ClickedAt{0};
std::atomic<std::int64_t> SoundedAt{0};
std::atomic<bool> LastBufferSilent{true};

class TClickClock : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The button clicks on the release.
        if (event->type() == QEvent::MouseButtonRelease) {
            SoundedAt = 0;
            ClickedAt = Now();
        }
        return QObject::eventFilter(watched, event);
    }
};

// Fine-grained, as the delay is what is measured; the window's events go on meanwhile.
bool WaitWithEvents(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return WaitFor(done, timeout, 200us, [] { QCoreApplication::processEvents(); });
}

// Stopped, and still stopped a while later: a message on its way would have started the
// driver again by then.
bool StaysStopped(TSynthesizer& synthesizer) {
    const auto until = Clock::now() + 300ms;
    while (Clock::now() < until) {
        if (synthesizer.AudioRunning())
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct TPress {
    double Milliseconds;
    bool AudioStarted;
};

std::optional<TPress> Press(TSynthesizer& synthesizer, std::chrono::microseconds delay) {
    std::this_thread::sleep_for(delay);
    const int starts = synthesizer.AudioStarts();
    ClickedAt = 0;
    QTest::mouseClick(QtWidget(*Form1->Button2), Qt::LeftButton);
    if (!WaitWithEvents([] { return SoundedAt.load() != 0; }, 3s))
        return std::nullopt;
    return TPress{static_cast<double>(SoundedAt - ClickedAt) / 1e6,
                  synthesizer.AudioStarts() != starts};
}

void Summary(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%s: no press measured\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::printf("%s: median %.2f ms (min %.2f, max %.2f, %zu presses)\n", what, median, ms.front(),
                ms.back(), n);
}
} // namespace

// The synthesizer's stream writes interleaved stereo floats.
extern "C" int pa_stream_write(pa_stream* stream, const void* data, size_t bytes, pa_free_cb_t free,
                               int64_t offset, pa_seek_mode_t seek) {
    static const auto real = reinterpret_cast<decltype(&pa_stream_write)>(
        dlsym(dlopen("libpulse.so.0", RTLD_NOW), "pa_stream_write"));
    const auto* samples = static_cast<const float*>(data);
    bool audible = false;
    for (std::size_t i = 0; i < bytes / sizeof(float) && !audible; ++i)
        audible = std::fabs(samples[i]) >= Audible;
    if (audible && ClickedAt.load() != 0 && SoundedAt.load() == 0)
        SoundedAt = Now();
    LastBufferSilent = !audible;
    return real(stream, data, bytes, free, offset, seek);
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    TApplication application;
    Application->Initialize();
    Application->SetTitle("Harmodex");
    Application->CreateForm(Form1);
    auto* synthesizer = dynamic_cast<TSynthesizer*>(MidiOut.get());
    if (!synthesizer || !synthesizer->WaitUntilLoaded()) {
        std::fprintf(stderr, "harmodex_play_latency: no synthesizer: no sound set or no audio\n");
        return 1;
    }
    QtWidget(*Form1)->show();
    if (!QTest::qWaitForWindowExposed(QtWidget(*Form1))) {
        std::fprintf(stderr, "harmodex_play_latency: the window did not appear\n");
        return 1;
    }
    TClickClock clock;
    QtWidget(*Form1->Button2)->installEventFilter(&clock);

    std::mt19937 random(6);
    std::uniform_int_distribution<int> delay(0, 12000);
    std::vector<double> stopped, running;
    double first = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (bool pause : {true, false}) {
            if (!pause)
                WaitWithEvents([] { return false; }, SteadyStream);
            if (synthesizer->AudioRunning())
                MidiOut->ShortMsg(AllSoundOff);
            const bool ready =
                pause ? WaitWithEvents([&] { return StaysStopped(*synthesizer); }, 10s)
                      : WaitWithEvents(
                            [&] { return LastBufferSilent.load() && synthesizer->AudioRunning(); },
                            5s);
            if (!ready) {
                std::fprintf(stderr,
                             "harmodex_play_latency: the synthesizer did not fall silent\n");
                return 1;
            }
            const std::optional<TPress> press =
                Press(*synthesizer, std::chrono::microseconds(delay(random)));
            if (!press) {
                std::fprintf(stderr, "harmodex_play_latency: a press made no sound\n");
                return 1;
            }
            std::printf("round %d, audio %s: %.2f ms\n", round,
                        press->AudioStarted ? "started by the press" : "already running",
                        press->Milliseconds);
            if (round == 1 && pause)
                first = press->Milliseconds;
            else
                (press->AudioStarted ? stopped : running).push_back(press->Milliseconds);
        }
    }
    std::printf("click to first audible frame, first press after start-up: %.2f ms\n", first);
    Summary("click to first audible frame, audio started by the press", stopped);
    Summary("click to first audible frame, audio already running", running);
    return 0;
}
