// SPDX-License-Identifier: MIT
#pragma once

#include "platform/midi.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TSynthesizerOptions {
    // Sound sets, tried in this order; the first that loads is used. Unset: the system's
    // General MIDI sets, FluidSynth's own default first, then where distributions put them.
    std::optional<std::vector<std::string>> SoundFonts;
    // With the system's sets: the piano alone that the build took from FluidR3, which plays
    // where FluidR3 would, or where no set is installed. Unset: the one found from the
    // program's folder; empty: none.
    std::optional<std::string> PianoSet;
    // Audio outputs, tried in this order: "pulse", the synthesizer's own PulseAudio stream
    // (PipeWire's PulseAudio server too), or the name of one of FluidSynth's own drivers
    // ("alsa", "pulseaudio", ...). Empty: no audio at all; whoever owns the synthesizer renders
    // it with Render.
    std::vector<std::string> AudioDrivers{"pulse", "alsa"};
    // Further FluidSynth string settings, such as a driver's server or device. Our stream takes
    // its server from "audio.pulseaudio.server" too.
    std::vector<std::pair<std::string, std::string>> Settings;
    // The audio buffer: frames per period and periods for FluidSynth's drivers, the starting
    // buffer for our stream; 0 takes the measured default.
    int PeriodFrames = 0;
    int Periods = 0;
    // Raises each audio thread to real-time scheduling where the system allows it.
    bool Realtime = true;
    // The FluidSynth library, loaded when the synthesizer starts rather than linked: its
    // dozens of dependencies would otherwise load before the window can show.
    std::string Library{"libfluidsynth.so.3"};
};

// The default MIDI output: a FluidSynth synthesizer. The library and the sound set are loaded
// on a worker thread, so that opening keeps nobody waiting; the same worker starts and stops the
// audio, which runs only while something sounds. Messages pass to the rendering thread through a
// fixed queue without locks and enter the synthesizer a few per rendered buffer, so that no
// burst can overflow FluidSynth's own event queue.
//
// Audio is never given up for good: a press that finds no audio running opens it, and audio
// that stops asking for sound is dropped, so that the next press opens it anew. An audio server
// that hangs holds up nobody: audio that will not close is left behind, and so, on closing, is
// the worker when it does not come back in time. A press that could not start sounding within
// half a second, or that a later press has overtaken before it sounded, is not played late;
// note-offs and controllers always are.
//
// Our PulseAudio stream starts with a short buffer and grows it after each dropout, up to a
// tenth of a second; it keeps the size for the rest of the session and says so on the terminal.
class TSynthesizer final : public TMidiOutput {
public:
    // Null, with a line on the terminal, when none of the sound sets is a file. Otherwise it
    // returns at once; when the library or every sound set then fails, the output says so once
    // and stays silent for good.
    static std::unique_ptr<TSynthesizer> Open(const TSynthesizerOptions& options);
    ~TSynthesizer() override;
    TSynthesizer(const TSynthesizer&) = delete;
    TSynthesizer& operator=(const TSynthesizer&) = delete;

    // Takes any channel message; system messages are ignored. For one thread only, the event
    // loop's. Never blocks on the synthesizer or the audio; a message that finds the queue full
    // (QueueCapacity messages that no buffer has taken yet) is dropped.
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
    bool AudioRunning() const;
    // How many times an audio driver has started.
    int AudioStarts() const;
    // How many times the worker has tried to open one, successfully or not.
    int AudioAttempts() const;
    std::int64_t RenderedFrames() const;
    // The buffer our PulseAudio stream asks for now, and how often it has grown.
    int BufferFrames() const;
    int BufferGrowths() const;

    static constexpr int SampleRate = 44100;
    // The most our stream's buffer grows to.
    static constexpr int MostBufferFrames = SampleRate / 10;
    static constexpr std::size_t QueueCapacity = 1024;

    struct TState;

private:
    explicit TSynthesizer(std::shared_ptr<TState> state);

    // Shared with the worker and each audio driver, so that it outlives whichever is left
    // behind.
    std::shared_ptr<TState> State;
    std::thread Worker;
};
