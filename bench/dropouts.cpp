// SPDX-License-Identifier: MIT
// Dropouts and latency of the synthesizer's audio on a private PulseAudio server's null sink
// (PipeWire's with HARMODEX_SOUND_SERVER=pipewire): presses C major, B major seventh and D sharp
// ninth in turn, records the sink's monitor and counts the presses whose first second holds a
// run of at least 32 samples of digital silence. Press to sound is measured in the recording.
//   harmodex_dropouts [presses, default 60] [--load N] [--driver NAME]
//                     [--period FRAMES] [--periods N] [--no-realtime]
// --load N keeps N busy threads on every core; --driver picks one audio driver instead of the
// program's own order (alsa plays through ALSA's PulseAudio plugin); --no-realtime leaves the
// audio thread at ordinary priority, as where the system forbids more.
#include "audio/pulse.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// The stream's buffer as the server reports it, in ms; PipeWire's reports none.
std::optional<double> ReportedBuffer() {
    const std::string report = audio::Output("pactl list sink-inputs 2>/dev/null");
    const std::string key = "Buffer Latency: ";
    const auto at = report.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const double ms = std::atof(report.c_str() + at + key.size()) / 1000;
    return ms > 0 ? std::optional(ms) : std::nullopt;
}

// The buffer the stream ended with: the synthesizer's own stream keeps an account of it; with
// FluidSynth's drivers, the last buffer the server reported during the run.
std::string EndBuffer(const TSynthesizer& synthesizer, const std::optional<double>& reported) {
    char text[128] = "";
    if (const auto frames = static_cast<double>(synthesizer.BufferFrames()); frames > 0)
        std::snprintf(text, sizeof text, "%.0f frames (%.1f ms), grown %d times", frames,
                      frames * 1000 / TSynthesizer::SampleRate,
                      static_cast<int>(synthesizer.BufferGrowths()));
    else if (reported)
        std::snprintf(text, sizeof text, "%.1f ms as the server reports it", *reported);
    else
        std::snprintf(text, sizeof text, "not reported by the server");
    return text;
}

const char* Condition(unsigned load) {
    switch (load) {
    case 0:
        return "idle";
    case 1:
        return "every core busy";
    case 2:
        return "every core busy twice over";
    default:
        return "every core busy many times over";
    }
}

} // namespace

int main(int argc, char** argv) {
    int presses = 60;
    unsigned load = 0;
    TSynthesizerOptions options;
    for (int i = 1; i < argc; ++i) {
        const auto next = [&] { return i + 1 < argc ? argv[++i] : ""; };
        if (!std::strcmp(argv[i], "--load"))
            load = static_cast<unsigned>(std::max(0, std::atoi(next())));
        else if (!std::strcmp(argv[i], "--driver"))
            options.AudioDrivers = {next()};
        else if (!std::strcmp(argv[i], "--no-realtime"))
            options.Realtime = false;
        else if (!std::strcmp(argv[i], "--period"))
            options.PeriodFrames = std::atoi(next());
        else if (!std::strcmp(argv[i], "--periods"))
            options.Periods = std::atoi(next());
        else
            presses = std::max(1, std::atoi(argv[i]));
    }
    if (options.AudioDrivers == std::vector<std::string>{"alsa"})
        options.Settings.emplace_back("audio.alsa.device", "pulse");

    audio::TPulseServer server("bench");
    if (!server.Start()) {
        std::fprintf(stderr, "harmodex_dropouts: no %s server: %s\n", server.Name().c_str(),
                     server.Log().c_str());
        return 1;
    }
    audio::TRecorder recorder;
    if (!recorder.Start(server.Monitor())) {
        std::fprintf(stderr, "harmodex_dropouts: cannot record the sink's monitor\n");
        return 1;
    }
    auto synthesizer = TSynthesizer::Open(options);
    if (!synthesizer || !synthesizer->WaitUntilLoaded()) {
        std::fprintf(stderr, "harmodex_dropouts: no synthesizer\n");
        return 1;
    }
    std::unique_ptr<audio::TLoad> busy;
    if (load)
        busy = std::make_unique<audio::TLoad>(load);
    int firstDropout = 0; // the press, counted from 1
    int dropoutsAfterFirst = 0;
    std::optional<double> reported;
    const audio::TRun run = audio::PressInTurn(
        *synthesizer, server, recorder, presses, [&](int press, const audio::THeard& heard) {
            if (const auto buffer = ReportedBuffer())
                reported = buffer;
            if (!heard.Sounded) {
                std::printf("press %d: no sound\n", press + 1);
                return;
            }
            if (!heard.SilentRuns)
                return;
            if (firstDropout)
                ++dropoutsAfterFirst;
            else
                firstDropout = press + 1;
            std::printf("press %d: %d silent runs, longest %d samples, first %.1f ms after the "
                        "onset\n",
                        press + 1, heard.SilentRuns, heard.LongestSilentRun,
                        heard.FirstSilentRun * 1000.0 / TSynthesizer::SampleRate);
        });
    busy.reset();
    char first[48] = "";
    if (firstDropout)
        std::snprintf(first, sizeof first, ", the first at press %d, %d after it", firstDropout,
                      dropoutsAfterFirst);
    std::printf("%s, %s (driver %s%s): %d of %d presses with a dropout%s (longest silent run %d "
                "samples), %d silent; press to sound median %.1f ms, max %.1f ms; buffer at the "
                "end %s; %d driver starts\n",
                server.Name() == "pipewire" ? "PipeWire" : "PulseAudio", Condition(load),
                options.AudioDrivers.empty() ? "none" : options.AudioDrivers.front().c_str(),
                options.Realtime ? "" : ", ordinary priority", run.WithDropouts, run.Presses, first,
                run.LongestSilentRun, run.Silent, audio::Median(run.Delays),
                run.Delays.empty() ? 0.0 : *std::max_element(run.Delays.begin(), run.Delays.end()),
                EndBuffer(*synthesizer, reported).c_str(), synthesizer->AudioStarts());
    return run.WithDropouts || run.Silent ? 2 : 0;
}
