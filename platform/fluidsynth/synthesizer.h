// SPDX-License-Identifier: MIT
#pragma once

#include "platform/midi.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fluidsynth.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The FluidSynth functions the synthesizer uses, resolved from the library it loads.
struct TFluidSynth;

struct TFluidDeleter {
    const TFluidSynth* Fluid = nullptr;
    void operator()(fluid_settings_t* settings) const;
    void operator()(fluid_synth_t* synth) const;
    void operator()(fluid_audio_driver_t* driver) const;
};
template <class T> using TFluidPtr = std::unique_ptr<T, TFluidDeleter>;

struct TSynthesizerOptions {
    // Sound sets, tried in this order; the first that loads is used. Unset: the system's
    // General MIDI sets, FluidSynth's own default first, then where distributions put them.
    std::optional<std::vector<std::string>> SoundFonts;
    // FluidSynth audio drivers, tried in this order. Empty: no audio at all; whoever owns the
    // synthesizer renders it with Render.
    std::vector<std::string> AudioDrivers{"pulseaudio", "alsa"};
    // Further FluidSynth string settings, such as a driver's server or device.
    std::vector<std::pair<std::string, std::string>> Settings;
    // The FluidSynth library, loaded when the synthesizer starts rather than linked: its
    // dozens of dependencies would otherwise load before the window can show.
    std::string Library{"libfluidsynth.so.3"};
};

// The default MIDI output: a FluidSynth synthesizer. The library, the audio and the sound set
// are set up on a worker thread, so that opening keeps nobody waiting. Messages wait in a queue of
// ours and enter the synthesizer on the rendering thread, a few per rendered buffer, so that no
// burst can overflow FluidSynth's own event queue. The audio driver runs only while something
// sounds: it starts when a message arrives and stops once every voice has ended and the output has
// fallen silent.
class TSynthesizer final : public TMidiOutput {
public:
    // Null when none of the sound sets is a file. Otherwise it returns at once; when the
    // library, every sound set or, with audio drivers given, every driver then fails, the
    // output stays silent for good.
    static std::unique_ptr<TSynthesizer> Open(const TSynthesizerOptions& options);
    ~TSynthesizer() override;
    TSynthesizer(const TSynthesizer&) = delete;
    TSynthesizer& operator=(const TSynthesizer&) = delete;

    // Takes any channel message; system messages are dropped. Never blocks on the synthesizer.
    void ShortMsg(std::uint32_t message) override;

    // Fills both channels with the next frames of sound, silence until the sound set has
    // loaded. The audio driver's thread calls it; without audio drivers, the owner does.
    void Render(int frames, float* left, float* right);

    // Waits until the sound set has loaded; false when the synthesizer can never sound.
    bool WaitUntilLoaded();
    // The sound set in use, once loaded.
    std::string SoundFont();

    // As of the last rendered buffer.
    int ActiveVoices() const;
    bool AudioRunning();
    // How many times the audio driver has started.
    int AudioStarts();
    std::int64_t RenderedFrames() const { return Rendered.load(); }

    static constexpr int SampleRate = 44100;

private:
    TSynthesizer(const TSynthesizerOptions& options, std::vector<std::string> soundFonts);

    static int AudioCallback(void* data, int frames, int effectCount, float** effects,
                             int outputCount, float** outputs);
    TFluidPtr<fluid_audio_driver_t> OpenAudio();
    void StopAudio(std::unique_lock<std::mutex>& lock);
    bool Load();
    bool Fail();
    void Run();
    void Apply(std::uint32_t message);

    // Set by the worker before the sound set loads; the library stays loaded for good.
    const TFluidSynth* Fluid = nullptr;
    // Freed in reverse: driver, synth, settings.
    TFluidPtr<fluid_settings_t> Settings;
    TFluidPtr<fluid_synth_t> Synth;
    TFluidPtr<fluid_audio_driver_t> Driver;

    const std::string Library;
    const std::vector<std::pair<std::string, std::string>> Options;
    const bool SystemSoundFonts; // FluidSynth's own default comes first
    std::vector<std::string> SoundFonts;
    std::vector<std::string> Drivers; // the one that opened last comes first

    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::uint32_t> Pending;
    std::string Loaded;
    bool Failed = false;
    bool Closing = false;
    bool Stopping = false; // the driver is being stopped: it must take no more messages
    bool Running = false;
    int Starts = 0;

    std::atomic<bool> Ready{false};
    std::atomic<std::int64_t> QuietFrames{0};
    std::atomic<int> Voices{0};
    std::atomic<std::int64_t> Rendered{0};

    std::thread Worker;
};
