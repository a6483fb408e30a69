// SPDX-License-Identifier: MIT
#pragma once
// A private PulseAudio server with a null sink, which a test can start, kill, stop and start
// again, and a recorder of the sink's monitor; with them, presses on a synthesizer are heard
// as a person at the speakers would hear them. The server is PulseAudio's own, or PipeWire's
// when HARMODEX_SOUND_SERVER is "pipewire".

#include "platform/fluidsynth/synthesizer.h"
#include "support/wait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace audio {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Standard output of a shell command.
inline std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class TPulseServer {
public:
    // Every client of this process, the synthesizer's included, finds the server through the
    // runtime folder.
    explicit TPulseServer(std::string sink = "harmodex") : Sink(std::move(sink)) {
        if (const char* server = std::getenv("HARMODEX_SOUND_SERVER"); server && *server)
            Server = server;
        std::string folder = (std::filesystem::temp_directory_path() / "harmodex-pulse-XXXXXX");
        Folder = mkdtemp(folder.data());
        setenv("XDG_RUNTIME_DIR", Folder.c_str(), 1);
        unsetenv("PULSE_SERVER");
    }
    ~TPulseServer() {
        Resume();
        Stop();
        std::error_code error;
        std::filesystem::remove_all(Folder, error);
    }
    TPulseServer(const TPulseServer&) = delete;
    TPulseServer& operator=(const TPulseServer&) = delete;

    // Ready once the sink is listed. The server's processes are a group of their own, so that
    // Stop, Pause and Resume reach all of them.
    bool Start() {
        const std::string log = Folder + "/server.log";
        Pid = fork();
        if (Pid == 0) {
            setpgid(0, 0);
            std::freopen(log.c_str(), "a", stdout);
            std::freopen(log.c_str(), "a", stderr);
            execl("/bin/bash", "bash", HARMODEX_SOUND_SERVER_SCRIPT, Server.c_str(), Sink.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        if (Pid < 0)
            return false;
        setpgid(Pid, Pid);
        const std::string listed = '\t' + Sink + '\t';
        return WaitFor(
            [&] {
                return Output("pactl list short sinks 2>/dev/null").find(listed) !=
                       std::string::npos;
            },
            Patience);
    }

    // As a crash or a killed server ends.
    void Stop() {
        if (Pid <= 0)
            return;
        kill(-Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
        WaitFor([&] { return kill(-Pid, 0) != 0; }, Patience);
        Pid = -1;
        std::error_code error;
        std::filesystem::remove(Folder + "/pulse/native", error);
        std::filesystem::remove(Folder + "/pipewire-0", error);
    }
    void Pause() {
        if (Pid > 0)
            kill(-Pid, SIGSTOP);
    }
    void Resume() {
        if (Pid > 0)
            kill(-Pid, SIGCONT);
    }

    // "pulseaudio" or "pipewire".
    const std::string& Name() const { return Server; }

    std::string Monitor() const { return Sink + ".monitor"; }

    // Streams playing into the server, its own recorders aside.
    int Players() const {
        const std::string streams = Streams();
        return static_cast<int>(std::count(streams.begin(), streams.end(), '\n'));
    }
    // What the server reports for the one playing stream: buffer plus sink latency, in ms.
    // PipeWire's reports a buffer of 0, which no stream has: nothing.
    std::optional<double> Latency() const {
        const std::string report = Output("pactl list sink-inputs 2>/dev/null");
        const auto value = [&](const char* key) -> std::optional<double> {
            const auto at = report.find(key);
            if (at == std::string::npos)
                return std::nullopt;
            return std::atof(report.c_str() + at + std::string(key).size()) / 1000;
        };
        const auto buffer = value("Buffer Latency: ");
        const auto sink = value("Sink Latency: ");
        if (!buffer || !sink || *buffer <= 0)
            return std::nullopt;
        return *buffer + *sink;
    }

    std::string Log() const { return Output("tail -n 20 '" + Folder + "/server.log'"); }

private:
    std::string Streams() const { return Output("pactl list short sink-inputs 2>/dev/null"); }

    std::string Server = "pulseaudio";
    std::string Sink;
    std::string Folder;
    pid_t Pid = -1;
};

// Records the sink's monitor, 16-bit stereo at the synthesizer's rate, from Start on.
class TRecorder {
public:
    bool Start(const std::string& source) {
        Stop();
        Stopping = false;
        Samples.clear();
        const pa_sample_spec format{PA_SAMPLE_S16LE, TSynthesizer::SampleRate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = 441 * 4;
        int error = 0;
        Stream = pa_simple_new(nullptr, "harmodex-test", PA_STREAM_RECORD, source.c_str(),
                               "monitor", &format, nullptr, &attr, &error);
        if (!Stream)
            return false;
        Reader = std::thread([this] {
            std::vector<std::int16_t> chunk(441 * 2);
            int error = 0;
            while (!Stopping &&
                   pa_simple_read(Stream, chunk.data(), chunk.size() * 2, &error) >= 0) {
                std::lock_guard lock(Lock);
                Samples.insert(Samples.end(), chunk.begin(), chunk.end());
            }
        });
        return true;
    }
    ~TRecorder() { Stop(); }

    void Stop() {
        Stopping = true;
        if (Reader.joinable())
            Reader.join();
        if (Stream)
            pa_simple_free(Stream);
        Stream = nullptr;
    }

    std::int64_t Frames() {
        std::lock_guard lock(Lock);
        return static_cast<std::int64_t>(Samples.size() / 2);
    }
    // Frames [from, from + count), interleaved; fewer when not yet recorded.
    std::vector<std::int16_t> Take(std::int64_t from, std::int64_t count) {
        std::lock_guard lock(Lock);
        const auto size = static_cast<std::int64_t>(Samples.size() / 2);
        from = std::clamp<std::int64_t>(from, 0, size);
        const std::int64_t end = std::min(size, from + count);
        return {Samples.begin() + from * 2, Samples.begin() + end * 2};
    }

private:
    pa_simple* Stream = nullptr;
    std::thread Reader;
    std::atomic<bool> Stopping{false};
    std::mutex Lock;
    std::vector<std::int16_t> Samples;
};

// Louder than any reverb tail or noise, well below a struck chord's attack.
constexpr int Audible = 300;
// Shorter runs of exact zeros can be a waveform crossing zero at 16 bits; this long, the stream
// ran dry.
constexpr int SilentRun = 32;

struct THeard {
    bool Sounded = false;
    double Delay = 0; // ms from the press to the sound in the recording
    int SilentRuns = 0;
    int LongestSilentRun = 0;
    int FirstSilentRun = -1; // frames from the onset
};

// Runs of digital silence in both channels, at least SilentRun frames long.
inline void CountSilentRuns(const std::vector<std::int16_t>& frames, THeard& heard) {
    int run = 0;
    int frame = 0;
    const auto end = [&] {
        if (run >= SilentRun) {
            if (heard.FirstSilentRun < 0)
                heard.FirstSilentRun = frame - run;
            ++heard.SilentRuns;
            heard.LongestSilentRun = std::max(heard.LongestSilentRun, run);
        }
        run = 0;
    };
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        if (frames[i] == 0 && frames[i + 1] == 0)
            ++run;
        else
            end();
        ++frame;
    }
    end();
}

// The first second of the sound a press makes, as recorded; waits up to `wait` for it.
inline THeard Listen(TRecorder& recorder, std::int64_t pressedAt,
                     std::chrono::milliseconds wait = Patience) {
    THeard heard;
    std::int64_t onset = -1;
    std::int64_t searched = pressedAt;
    WaitFor(
        [&] {
            const std::vector<std::int16_t> frames = recorder.Take(searched, 1 << 20);
            for (std::size_t i = 0; i < frames.size(); ++i)
                if (std::abs(frames[i]) >= Audible) {
                    onset = searched + static_cast<std::int64_t>(i / 2);
                    return true;
                }
            searched += static_cast<std::int64_t>(frames.size() / 2);
            return false;
        },
        wait);
    if (onset < 0)
        return heard;
    heard.Sounded = true;
    heard.Delay = static_cast<double>(onset - pressedAt) * 1000 / TSynthesizer::SampleRate;
    const std::int64_t second = TSynthesizer::SampleRate;
    WaitFor([&] { return recorder.Frames() >= onset + second; }, Patience);
    CountSilentRuns(recorder.Take(onset, second), heard);
    return heard;
}

// Waits until the recording has stayed below Audible for a tenth of a second.
inline bool WaitForQuiet(TRecorder& recorder, std::chrono::milliseconds wait = Patience) {
    return WaitFor(
        [&] {
            const std::int64_t tenth = TSynthesizer::SampleRate / 10;
            const std::int64_t end = recorder.Frames();
            if (end < tenth)
                return false;
            const std::vector<std::int16_t> frames = recorder.Take(end - tenth, tenth);
            return std::none_of(frames.begin(), frames.end(),
                                [](std::int16_t v) { return std::abs(v) >= Audible; });
        },
        wait);
}

// The chords the measurements take in turn, as the play button sends them: C major, B major
// seventh, D sharp ninth.
inline const std::vector<std::vector<int>>& Chords() {
    static const std::vector<std::vector<int>> chords = {
        {60, 64, 67}, {71, 75, 78, 82}, {63, 67, 70, 73, 77}};
    return chords;
}

inline void Press(TMidiOutput& out, const std::vector<int>& keys) {
    out.ShortMsg(0xC0);
    for (const int key : keys)
        out.ShortMsg(0x90 | static_cast<std::uint32_t>(key) << 8 | 127u << 16);
}

constexpr std::uint32_t AllSoundOff = 0xB0 | 120 << 8;

// Busy threads, `perCore` on every core, for as long as it lives.
class TLoad {
public:
    explicit TLoad(unsigned perCore = 1) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores * perCore; ++i)
            Threads.emplace_back([this] {
                volatile std::uint64_t x = 1;
                while (!Stopping.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005u + 1442695040888963407u;
            });
    }
    ~TLoad() {
        Stopping = true;
        for (std::thread& t : Threads)
            t.join();
    }

private:
    std::atomic<bool> Stopping{false};
    std::vector<std::thread> Threads;
};

struct TRun {
    int Presses = 0;
    int Silent = 0;       // presses that made no sound within Patience
    int WithDropouts = 0; // presses whose first second held a silent run
    int LongestSilentRun = 0;
    std::vector<double> Delays;    // ms, press to sound in the recording
    std::vector<double> Latencies; // ms, the stream's buffer plus sink latency
};

// Presses the chords in turn, each from silence: every other one after the audio driver has
// stopped, so that it starts a stream, the others into the running stream.
inline TRun PressInTurn(TSynthesizer& synthesizer, TPulseServer& server, TRecorder& recorder,
                        int presses, const std::function<void(int, const THeard&)>& each = {}) {
    TRun run;
    for (int press = 0; press < presses; ++press) {
        if (press % 2 == 0)
            WaitFor([&] { return !synthesizer.AudioRunning(); }, Patience);
        const std::int64_t at = recorder.Frames();
        Press(synthesizer, Chords()[static_cast<std::size_t>(press) % Chords().size()]);
        const THeard heard = Listen(recorder, at);
        ++run.Presses;
        if (!heard.Sounded)
            ++run.Silent;
        else
            run.Delays.push_back(heard.Delay);
        if (heard.SilentRuns > 0)
            ++run.WithDropouts;
        run.LongestSilentRun = std::max(run.LongestSilentRun, heard.LongestSilentRun);
        if (const auto latency = server.Latency())
            run.Latencies.push_back(*latency);
        if (each)
            each(press, heard);
        synthesizer.ShortMsg(AllSoundOff);
        WaitForQuiet(recorder);
    }
    return run;
}

inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace audio
