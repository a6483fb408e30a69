// SPDX-License-Identifier: MIT
// Dropouts and latency of the synthesizer's audio on a private PulseAudio server's null sink
// (PipeWire's with HARMODEX_SOUND_SERVER=pipewire): presses C major, B major seventh and D sharp
// ninth in turn, records the sink's monitor and counts the presses whose first second holds a
// run of at least 32 samples of digital silence. Press to sound is measured in the recording.
//   harmodex_dropouts [presses, default 200] [--load] [--driver pulseaudio|alsa]
//                     [--period FRAMES] [--periods N] [--no-realtime]
// --load keeps a busy thread on every core; ALSA plays through its PulseAudio plugin;
// --no-realtime leaves the audio thread at ordinary priority, as where the system forbids more.
#include "audio/pulse.h"

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    int presses = 200;
    bool load = false;
    TSynthesizerOptions options;
    for (int i = 1; i < argc; ++i) {
        const auto next = [&] { return i + 1 < argc ? argv[++i] : ""; };
        if (!std::strcmp(argv[i], "--load"))
            load = true;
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
        busy = std::make_unique<audio::TLoad>();
    const audio::TRun run = audio::PressInTurn(
        *synthesizer, server, recorder, presses, [](int press, const audio::THeard& heard) {
            if (!heard.Sounded)
                std::printf("press %d: no sound\n", press + 1);
            else if (heard.SilentRuns)
                std::printf("press %d: %d silent runs, longest %d samples, first %.1f ms after "
                            "the onset\n",
                            press + 1, heard.SilentRuns, heard.LongestSilentRun,
                            heard.FirstSilentRun * 1000.0 / TSynthesizer::SampleRate);
        });
    busy.reset();
    char latency[96] = "not reported";
    if (!run.Latencies.empty())
        std::snprintf(latency, sizeof latency, "median %.1f ms, max %.1f ms",
                      audio::Median(run.Latencies),
                      *std::max_element(run.Latencies.begin(), run.Latencies.end()));
    std::printf("%s on %s, %s%s: %d of %d presses with a dropout (longest silent run %d "
                "samples), %d silent; press to sound median %.1f ms, max %.1f ms; stream latency "
                "(buffer + sink) %s; %d driver starts\n",
                options.AudioDrivers.front().c_str(), server.Name().c_str(),
                load ? "every core busy" : "idle", options.Realtime ? "" : ", ordinary priority",
                run.WithDropouts, run.Presses, run.LongestSilentRun, run.Silent,
                audio::Median(run.Delays),
                run.Delays.empty() ? 0.0 : *std::max_element(run.Delays.begin(), run.Delays.end()),
                latency, synthesizer->AudioStarts());
    return run.WithDropouts || run.Silent ? 2 : 0;
}
