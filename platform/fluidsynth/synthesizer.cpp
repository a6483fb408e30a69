// SPDX-License-Identifier: MIT
#include "synthesizer.h"

#include "fluid_library.h"
#include "message_queue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sched.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// FluidSynth's default of 0.2 is quiet: C major from FluidR3_GM peaks at -17 dBFS. At 0.45 it
// peaks at -10 dBFS, the loudest chord (five tones from D sharp) at -6 dBFS, and that chord
// pressed twice within one buffer still stays below full scale.
constexpr double Gain = 0.45;

// The buffer each driver asks for: the smallest that dropped out in none of bench/dropouts.sh's
// presses, idle or with every core busy (the figures are in the README). PulseAudio keeps one
// period queued.
constexpr int PulseAudioPeriodFrames = 1024;
constexpr int AlsaPeriodFrames = 256;
constexpr int Periods = 2;

// A press is at most six messages. Sixteen messages start at most a few dozen voices, far
// below what FluidSynth's event queue takes between two rendered buffers (64 entries per voice
// of polyphony, about 50 per new voice).
constexpr std::size_t MessagesPerRender = 16;

// Below the smallest step of 16-bit audio (-90 dBFS) the output counts as silent. Silent this
// long with no voice left, the reverb's tail has passed too; silent a while longer, the voices
// still held are inaudible for good (a piano's decay only falls), and are let go.
constexpr float QuietLevel = 1.0f / 32768;
constexpr std::int64_t QuietTail = TSynthesizer::SampleRate / 5;
constexpr std::int64_t InaudibleVoices = TSynthesizer::SampleRate / 2;

// How often the worker looks at a running driver, and how long a driver may go without asking
// for sound before it counts as gone: every driver here asks at least every 25 ms once it runs.
// In its first seconds it may wait far longer, for a sink that wakes from suspension, or for a
// null sink, which takes a first block of 2 s before it asks again.
constexpr auto DriverCheck = 50ms;
constexpr auto DriverStall = 200ms;
constexpr auto DriverStart = 3s;
// How long closing waits for the audio to stop; a hung audio server must not hold up the exit.
constexpr auto CloseWait = 500ms;

// Above every ordinary thread, below the audio server's own (PulseAudio's sink runs at 5), so
// that a busy machine delays no buffer. Without the right to it, threads stay as they were.
constexpr int RealtimePriority = 4;

// While it lives, the calling thread is scheduled in real time, and so is every thread it starts:
// a driver's own thread, and PulseAudio's client thread, which must wake for every buffer too.
class TRealtimeScope {
public:
    explicit TRealtimeScope(bool wanted) {
        if (!wanted || pthread_getschedparam(pthread_self(), &Policy, &Was) != 0)
            return;
        sched_param priority{};
        priority.sched_priority = RealtimePriority;
        Raised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
    }
    ~TRealtimeScope() {
        if (Raised)
            pthread_setschedparam(pthread_self(), Policy, &Was);
    }
    TRealtimeScope(const TRealtimeScope&) = delete;
    TRealtimeScope& operator=(const TRealtimeScope&) = delete;

private:
    int Policy = SCHED_OTHER;
    sched_param Was{};
    bool Raised = false;
};

constexpr int DrumChannel = 9;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// FluidSynth reports every missing file as an error; a missing sound set is no error here.
bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Where distributions put the General MIDI sets. FluidSynth's own default, which only the
// library can tell, goes before them.
std::vector<std::string> DistributionSoundFonts() {
    return {
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/soundfonts/default.sf2",    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
    };
}

// General MIDI's start: the grand piano on every channel but the drums. Its samples are read
// here, not on the rendering thread at the first note. The drum kit is left unselected: the
// program plays the piano only, and the kit's samples alone weigh 11 MB in FluidR3_GM, a third
// of the synthesizer. A program change selects it, or any other preset, when it is wanted.
void SelectPianos(const TFluidSynth& fluid, fluid_synth_t* synth) {
    for (int channel = 0; channel < fluid.fluid_synth_count_midi_channels(synth); ++channel)
        if (channel != DrumChannel)
            fluid.fluid_synth_program_change(synth, channel, 0);
}

std::string DriverNames(const std::vector<std::string>& drivers) {
    std::string names;
    for (const std::string& driver : drivers) {
        if (!names.empty())
            names += ", ";
        names += driver == "pulseaudio" ? "PulseAudio" : driver == "alsa" ? "ALSA" : driver;
    }
    return names;
}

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

} // namespace

// What a running driver's callback reaches. A driver that is dropped is retired first: from
// then on its callback renders silence and takes no message, even if its thread wakes up long
// after a newer driver has taken over.
struct TDriverLink {
    std::shared_ptr<TSynthesizer::TState> State;
    std::atomic<bool> Retired{false};
    std::atomic<std::int64_t> LastCallback{0};
    std::int64_t Opened = 0;
};

struct TAudio {
    std::unique_ptr<TDriverLink> Link;
    TFluidPtr<fluid_audio_driver_t> Driver;
};

struct TSynthesizer::TState {
    TState(const TSynthesizerOptions& options, std::vector<std::string> soundFonts)
        : Library(options.Library), Options(options.Settings), PeriodFrames(options.PeriodFrames),
          PeriodCount(options.Periods), Realtime(options.Realtime),
          SystemSoundFonts(!options.SoundFonts), SoundFonts(std::move(soundFonts)),
          Drivers(options.AudioDrivers), Names(DriverNames(options.AudioDrivers)) {}

    // The worker's life; each step is taken with Lock held and announced on Wake.
    enum class TLife {
        Loading, // the library and the sound set load; messages wait in the queue
        Silent,  // neither would load: messages are dropped, and the worker has ended
        Idle,    // loaded, no audio driver running; a message opens one
        Playing, // an audio driver runs
        Closing, // the synthesizer is being closed: the worker stops the audio and ends
        Closed,  // the worker is done
    };

    void Run(const std::shared_ptr<TState>& self);
    std::string Load();
    void Become(TLife life);
    std::optional<TAudio> OpenAudio(const std::shared_ptr<TState>& self);
    void Retire(TDriverLink& link);
    void StopAudio(TAudio audio);
    void Discard();
    void Render(int frames, float* left, float* right, const TDriverLink* link);
    void Apply(std::uint32_t message);
    bool Quiet() const;

    static int AudioCallback(void* data, int frames, int effectCount, float** effects,
                             int outputCount, float** outputs);

    const std::string Library;
    const std::vector<std::pair<std::string, std::string>> Options;
    const int PeriodFrames;
    const int PeriodCount;
    const bool Realtime;
    const bool SystemSoundFonts; // FluidSynth's own default comes first
    std::vector<std::string> SoundFonts;
    std::vector<std::string> Drivers; // the one that opened last comes first
    const std::string Names;

    // Set by the worker before the sound set loads; the library stays loaded for good.
    const TFluidSynth* Fluid = nullptr;
    // Freed in reverse: synth, settings; each driver holds this state, so goes first.
    TFluidPtr<fluid_settings_t> Settings;
    TFluidPtr<fluid_synth_t> Synth;

    TMessageQueue<TSynthesizer::QueueCapacity> Queue;
    TRenderTurn Rendering;
    // Read without the lock by the event loop's thread and the rendering thread.
    std::atomic<TLife> Life{TLife::Loading};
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

TSynthesizer::TSynthesizer(std::shared_ptr<TState> state) : State(std::move(state)) {}

std::unique_ptr<TSynthesizer> TSynthesizer::Open(const TSynthesizerOptions& options) {
    // Only whether the files are there is known without the library; what they hold is
    // checked while loading.
    std::vector<std::string> soundFonts;
    for (const std::string& path :
         options.SoundFonts ? *options.SoundFonts : DistributionSoundFonts())
        if (IsFile(path) &&
            std::find(soundFonts.begin(), soundFonts.end(), path) == soundFonts.end())
            soundFonts.push_back(path);
    if (soundFonts.empty())
        return nullptr;

    auto state = std::make_shared<TState>(options, std::move(soundFonts));
    std::unique_ptr<TSynthesizer> synthesizer(new TSynthesizer(state));
    synthesizer->Worker = std::thread([state] { state->Run(state); });
    return synthesizer;
}

TSynthesizer::~TSynthesizer() {
    using TLife = TState::TLife;
    std::unique_lock lock(State->Lock);
    // Loading reads local files and ends; the audio may hang in a server that does not answer.
    // A worker that is not back in time is left to end on its own, holding what it uses.
    State->Wake.wait(lock, [this] { return State->Life != TLife::Loading; });
    bool done = State->Life == TLife::Silent;
    if (!done) {
        State->Become(TLife::Closing);
        done =
            State->Wake.wait_for(lock, CloseWait, [this] { return State->Life == TLife::Closed; });
    }
    lock.unlock();
    if (done)
        Worker.join();
    else
        Worker.detach();
}

void TSynthesizer::ShortMsg(std::uint32_t message) {
    using TLife = TState::TLife;
    if (State->Life.load(std::memory_order_relaxed) == TLife::Silent || !State->Queue.Push(message))
        return;
    if (State->Life.load() != TLife::Playing) {
        // Taken so that the worker cannot miss the message between looking and waiting.
        std::lock_guard lock(State->Lock);
    }
    State->Wake.notify_all();
}

void TSynthesizer::Render(int frames, float* left, float* right) {
    State->Render(frames, left, right, nullptr);
}

bool TSynthesizer::WaitUntilLoaded() {
    std::unique_lock lock(State->Lock);
    State->Wake.wait(lock, [this] { return State->Life != TState::TLife::Loading; });
    return State->Life != TState::TLife::Silent;
}

std::string TSynthesizer::SoundFont() {
    std::lock_guard lock(State->Lock);
    return State->Loaded;
}

int TSynthesizer::ActiveVoices() const {
    return State->Voices;
}

bool TSynthesizer::AudioRunning() const {
    return State->Life == TState::TLife::Playing;
}

int TSynthesizer::AudioStarts() const {
    return State->Starts;
}

int TSynthesizer::AudioAttempts() const {
    return State->Attempts;
}

std::int64_t TSynthesizer::RenderedFrames() const {
    return State->Rendered;
}

void TSynthesizer::TState::Apply(std::uint32_t message) {
    const TFluidSynth& fluid = *Fluid;
    fluid_synth_t* synth = Synth.get();
    const int status = static_cast<int>(message & 0xFF);
    const int channel = status & 0x0F;
    const int data1 = static_cast<int>((message >> 8) & 0x7F);
    const int data2 = static_cast<int>((message >> 16) & 0x7F);
    switch (status & 0xF0) {
    case 0x80:
        fluid.fluid_synth_noteoff(synth, channel, data1);
        break;
    case 0x90: // velocity 0 is a note-off
        fluid.fluid_synth_noteon(synth, channel, data1, data2);
        break;
    case 0xA0:
        fluid.fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid.fluid_synth_cc(synth, channel, data1, data2);
        break;
    case 0xC0:
        fluid.fluid_synth_program_change(synth, channel, data1);
        break;
    case 0xD0:
        fluid.fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case 0xE0:
        fluid.fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
        break;
    default:
        break;
    }
}

// On the rendering thread: no lock, no allocation, no log of ours.
void TSynthesizer::TState::Render(int frames, float* left, float* right, const TDriverLink* link) {
    Rendered += frames;
    const std::unique_lock turn(Rendering, std::try_to_lock);
    // Loaded once the worker has left Loading for anything but Silent; a closed one is stopped.
    const TLife life = Life.load(std::memory_order_acquire);
    const bool loaded = life == TLife::Idle || life == TLife::Playing || life == TLife::Closing;
    if (!turn.owns_lock() || !loaded || (link && link->Retired.load())) {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        return;
    }

    std::array<std::uint32_t, MessagesPerRender> batch;
    const std::size_t count = Queue.Pop(batch);
    if (count)
        QuietFrames = 0;
    // Here, on the rendering thread, the events these calls queue are taken up by the very
    // next write.
    for (std::size_t i = 0; i < count; ++i)
        Apply(batch[i]);
    Fluid->fluid_synth_write_float(Synth.get(), frames, left, 0, 1, right, 0, 1);
    // Rendering hands ended voices back through a queue as long as the polyphony, which only
    // a call into the synthesizer's interface empties. Left alone through a long release of
    // many voices it overflows, and the voices it drops stay taken for good.
    Voices = Fluid->fluid_synth_get_active_voice_count(Synth.get());

    float peak = 0;
    for (int i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    if (peak >= QuietLevel)
        QuietFrames = 0;
    else
        QuietFrames += frames;
}

int TSynthesizer::TState::AudioCallback(void* data, int frames, int, float**, int outputCount,
                                        float** outputs) {
    auto* link = static_cast<TDriverLink*>(data);
    link->LastCallback.store(Now(), std::memory_order_relaxed);
    if (outputCount < 2)
        return FLUID_FAILED;
    link->State->Render(frames, outputs[0], outputs[1], link);
    return FLUID_OK;
}

bool TSynthesizer::TState::Quiet() const {
    const std::int64_t quiet = QuietFrames;
    return quiet >= InaudibleVoices || (quiet >= QuietTail && Voices == 0);
}

std::optional<TAudio> TSynthesizer::TState::OpenAudio(const std::shared_ptr<TState>& self) {
    QuietFrames = 0;
    for (auto name = Drivers.begin(); name != Drivers.end(); ++name) {
        const int period = PeriodFrames      ? PeriodFrames
                           : *name == "alsa" ? AlsaPeriodFrames
                                             : PulseAudioPeriodFrames;
        Fluid->fluid_settings_setstr(Settings.get(), "audio.driver", name->c_str());
        Fluid->fluid_settings_setint(Settings.get(), "audio.period-size", period);
        TAudio audio{std::make_unique<TDriverLink>(), nullptr};
        audio.Link->State = self;
        audio.Link->Opened = Now();
        audio.Link->LastCallback = audio.Link->Opened;
        // Only the callback form lets messages in between two buffers.
        const TRealtimeScope realtime(Realtime);
        audio.Driver = TFluidPtr<fluid_audio_driver_t>(
            Fluid->new_fluid_audio_driver2(Settings.get(), &TState::AudioCallback,
                                           audio.Link.get()),
            TFluidDeleter{Fluid});
        if (audio.Driver) {
            std::rotate(Drivers.begin(), name, name + 1);
            return audio;
        }
    }
    return std::nullopt;
}

// Once this returns, the driver's callback no longer renders.
void TSynthesizer::TState::Retire(TDriverLink& link) {
    link.Retired = true;
    // A buffer that began before it saw the link retired is waited for.
    const std::lock_guard turn(Rendering);
}

// Stops a driver that works: closing it waits for its thread's last buffer. Voices that are
// still held are inaudible; they are let go, so that the next press finds the synthesizer idle.
void TSynthesizer::TState::StopAudio(TAudio audio) {
    Retire(*audio.Link);
    audio.Driver.reset();
    const std::lock_guard turn(Rendering);
    if (Fluid->fluid_synth_get_active_voice_count(Synth.get()) > 0) {
        Fluid->fluid_synth_all_sounds_off(Synth.get(), -1);
        // A buffer rendered into nowhere hands the voices back; no message is taken.
        std::array<float, 64> left, right;
        Fluid->fluid_synth_write_float(Synth.get(), static_cast<int>(left.size()), left.data(), 0,
                                       1, right.data(), 0, 1);
        Voices = Fluid->fluid_synth_get_active_voice_count(Synth.get());
    }
}

// With no audio, messages would only sound late, when some later press opens a driver.
void TSynthesizer::TState::Discard() {
    const std::lock_guard turn(Rendering);
    std::array<std::uint32_t, MessagesPerRender> batch;
    while (Queue.Pop(batch) > 0) {
    }
}

// With Lock held.
void TSynthesizer::TState::Become(TLife life) {
    Life.store(life, std::memory_order_release);
    Wake.notify_all();
}

// The sound set in use, or nothing when the library or every sound set failed.
std::string TSynthesizer::TState::Load() {
    Fluid = LoadFluidSynth(Library);
    if (!Fluid)
        return {};
    const TFluidSynth& fluid = *Fluid;
    Settings = TFluidPtr<fluid_settings_t>(fluid.new_fluid_settings(), TFluidDeleter{Fluid});
    if (!Settings)
        return {};
    fluid_settings_t* settings = Settings.get();
    fluid.fluid_settings_setnum(settings, "synth.sample-rate", SampleRate);
    fluid.fluid_settings_setnum(settings, "synth.gain", Gain);
    // Reads only the samples of the presets in use: 28 MB instead of 170 MB for FluidR3_GM.
    fluid.fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid.fluid_settings_setint(settings, "audio.periods", PeriodCount ? PeriodCount : Periods);
    for (const auto& [name, value] : Options)
        fluid.fluid_settings_setstr(settings, name.c_str(), value.c_str());

    if (SystemSoundFonts) {
        char* own = nullptr;
        if (fluid.fluid_settings_dupstr(settings, "synth.default-soundfont", &own) == FLUID_OK &&
            own && IsFile(own)) {
            std::erase(SoundFonts, std::string(own));
            SoundFonts.insert(SoundFonts.begin(), own);
        }
        fluid.fluid_free(own);
    }

    TFluidPtr<fluid_synth_t> synth(fluid.new_fluid_synth(settings), TFluidDeleter{Fluid});
    std::string loaded;
    if (synth)
        for (const std::string& path : SoundFonts)
            if (fluid.fluid_is_soundfont(path.c_str()) &&
                fluid.fluid_synth_sfload(synth.get(), path.c_str(), 0) != FLUID_FAILED) {
                loaded = path;
                break;
            }
    if (loaded.empty())
        return {};
    SelectPianos(fluid, synth.get());
    Synth = std::move(synth);
    return loaded;
}

void TSynthesizer::TState::Run(const std::shared_ptr<TState>& self) {
    std::string loaded = Load();
    std::unique_lock lock(Lock);
    if (loaded.empty()) {
        Become(TLife::Silent);
        lock.unlock();
        // Nothing renders them, and no later message is taken.
        Discard();
        return;
    }
    Loaded = std::move(loaded);
    Become(TLife::Idle);
    std::optional<TAudio> audio;
    bool reported = false; // the missing audio has been told
    const auto closing = [this] { return Life == TLife::Closing; };
    while (!closing()) {
        if (Drivers.empty()) {
            Wake.wait(lock, closing);
            break;
        }
        if (!audio) {
            Wake.wait(lock, [&] { return closing() || !Queue.Empty(); });
            if (closing())
                break;
            lock.unlock();
            audio = OpenAudio(self);
            if (!audio) {
                Discard();
                if (!reported)
                    std::fprintf(stderr,
                                 "harmodex: no audio output (%s): Play stays silent until one "
                                 "is available\n",
                                 Names.c_str());
            }
            reported = !audio;
            lock.lock();
            if (audio) {
                if (!closing())
                    Become(TLife::Playing);
                ++Starts;
            }
            ++Attempts;
            continue;
        }

        Wake.wait_for(lock, DriverCheck, closing);
        if (closing())
            break;
        const auto nanoseconds = [](auto duration) {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
        };
        const std::int64_t now = Now();
        const bool starting = now - audio->Link->Opened < nanoseconds(DriverStart);
        const bool stalled = now - audio->Link->LastCallback.load(std::memory_order_relaxed) >
                             nanoseconds(starting ? DriverStart : DriverStall);
        const bool idle = Queue.Empty() && Quiet();
        if (!stalled && !idle)
            continue;
        lock.unlock();
        if (stalled) {
            // Its server went away or hangs. Closing it may hang as well, so another thread
            // does it, and the next press opens a new driver meanwhile.
            Retire(*audio->Link);
            std::thread([stale = std::move(*audio)]() mutable { stale.Driver.reset(); }).detach();
        } else {
            StopAudio(std::move(*audio));
        }
        audio.reset();
        lock.lock();
        if (!closing())
            Become(TLife::Idle);
    }
    lock.unlock();
    if (audio)
        StopAudio(std::move(*audio));
    lock.lock();
    Become(TLife::Closed);
}
