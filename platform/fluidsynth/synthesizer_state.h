// SPDX-License-Identifier: MIT
#pragma once
// What the synthesizer's parts share: the worker that supervises the audio (synthesizer.cpp)
// and the rendering (render.cpp).

#include "fluid_library.h"
#include "message_queue.h"
#include "pulse_output.h"
#include "sound_fonts.h"
#include "synthesizer.h"
#include "tuning.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// A message as queued by the event loop: which press it belongs to, and when it came.
struct TQueuedMessage {
    std::uint32_t Message = 0;
    std::uint32_t Press = 0;
    std::int64_t Queued = 0; // steady clock, ns
};

std::int64_t SteadyNow();

// What a running driver's callback reaches. A driver that is dropped is retired first: from
// then on its callback renders silence and takes no message, even if its thread wakes up long
// after a newer driver has taken over.
struct TDriverLink {
    std::shared_ptr<TSynthesizer::TState> State;
    std::atomic<bool> Retired{false};
    std::atomic<std::int64_t> LastCallback{0};
    std::int64_t Opened = 0;
};

// One run of the audio: one of FluidSynth's drivers, or a stream on our own connection.
struct TAudio {
    std::unique_ptr<TDriverLink> Link;
    TFluidPtr<fluid_audio_driver_t> Driver;
    std::unique_ptr<TPulseConnection> Connection; // ours: the stream plays on it
};

// The right to call into the synthesizer. The rendering thread only ever tries for it and
// renders silence when it is taken; the worker waits for it, which takes at most one buffer.
class TRenderTurn {
public:
    bool try_lock() { return !Taken.exchange(true, std::memory_order_acquire); }
    void lock() {
        while (!try_lock())
            std::this_thread::yield();
    }
    void unlock() { Taken.store(false, std::memory_order_release); }

private:
    std::atomic<bool> Taken{false};
};

struct TSynthesizer::TState {
    TState(const TSynthesizerOptions& options, std::vector<std::string> soundFonts,
           TPianoSet piano);

    // The worker's life; each step is taken with Lock held and announced on Wake.
    enum class TLife {
        Loading, // the library and the sound set load; messages wait in the queue
        Silent,  // neither would load: messages are dropped, and the worker has ended
        Idle,    // loaded, no audio running; a message opens it
        Playing, // audio runs
        Closing, // the synthesizer is being closed: the worker stops the audio and ends
        Closed,  // the worker is done
    };

    // The worker's, in synthesizer.cpp.
    void Run(const std::shared_ptr<TState>& self);
    std::string Load();
    void Become(TLife life);
    std::optional<TAudio> OpenAudio(const std::shared_ptr<TState>& self);
    std::optional<TAudio> OpenStream(std::unique_ptr<TDriverLink> link);
    bool Stalled(const TAudio& audio) const;
    void Retire(TDriverLink& link);
    void StopAudio(TAudio audio);
    void LetVoicesGo();
    void Discard();
    void DiscardGivenUp();
    void ReportGrowth();

    // The rendering thread's, in render.cpp: no lock, no allocation, no log of ours.
    void Render(int frames, float* left, float* right, int step, const TDriverLink* link);
    bool Stale(const TQueuedMessage& queued, std::int64_t now, const TDriverLink& link) const;
    void Apply(std::uint32_t message);
    bool Quiet() const;
    static int AudioCallback(void* data, int frames, int effectCount, float** effects,
                             int outputCount, float** outputs);
    static void StreamCallback(void* data, int frames, float* interleaved);

    const std::string Library;
    const std::vector<std::pair<std::string, std::string>> Options;
    const int PeriodFrames;
    const int PeriodCount;
    const bool Realtime;
    const bool SystemSoundFonts; // FluidSynth's own default comes first
    std::vector<std::string> SoundFonts;
    const TPianoSet Piano;            // with the system's sets only
    std::vector<std::string> Drivers; // the one that opened last comes first
    const std::string Names;
    std::string PulseServer;

    // Set by the worker before the sound set loads; the library stays loaded for good.
    const TFluidSynth* Fluid = nullptr;
    // Freed in reverse: synth, settings; each driver holds this state, so goes first.
    TFluidPtr<fluid_settings_t> Settings;
    TFluidPtr<fluid_synth_t> Synth;
    // The worker's connection to the PulseAudio server, kept between streams while it lasts.
    std::unique_ptr<TPulseConnection> Connection;
    TStreamBuffer Buffer;
    int GrowthsReported = 0;

    TMessageQueue<TSynthesizer::QueueCapacity, TQueuedMessage> Queue;
    TRenderTurn Rendering;
    // The event loop's own: the presses counted so far, and whether the last message was part
    // of one.
    std::uint32_t Presses = 0;
    bool InPress = false;
    // The worker's own: the last press whose messages were discarded for want of audio.
    std::uint32_t GivenUp = 0;
    // Read without the lock by the event loop's thread and the rendering thread.
    std::atomic<TLife> Life{TLife::Loading};
    std::atomic<std::uint32_t> LatestPress{0};
    std::atomic<std::int64_t> LoadedAt{0}; // a press while loading counts from here
    std::atomic<int> Starts{0};
    std::atomic<int> Attempts{0};
    std::atomic<std::int64_t> QuietFrames{0};
    std::atomic<int> Voices{0};
    std::atomic<std::int64_t> Rendered{0};

    // The worker's wake-ups; neither the rendering thread nor any FluidSynth call holds it.
    std::mutex Lock;
    std::condition_variable Wake;
    std::string Loaded;
};

template <class TDuration> constexpr std::int64_t Nanoseconds(TDuration duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}
