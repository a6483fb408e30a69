// SPDX-License-Identifier: MIT
#include "synthesizer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fluidsynth.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <type_traits>

// Each of these is declared in <fluidsynth.h>; the table's entries take their types from there.
#define HARMODEX_FLUID_FUNCTIONS(F)                                                                \
    F(fluid_set_log_function)                                                                      \
    F(fluid_free)                                                                                  \
    F(fluid_is_soundfont)                                                                          \
    F(new_fluid_settings)                                                                          \
    F(delete_fluid_settings)                                                                       \
    F(fluid_settings_setnum)                                                                       \
    F(fluid_settings_setint)                                                                       \
    F(fluid_settings_setstr)                                                                       \
    F(fluid_settings_dupstr)                                                                       \
    F(new_fluid_synth)                                                                             \
    F(delete_fluid_synth)                                                                          \
    F(fluid_synth_sfload)                                                                          \
    F(fluid_synth_count_midi_channels)                                                             \
    F(fluid_synth_noteon)                                                                          \
    F(fluid_synth_noteoff)                                                                         \
    F(fluid_synth_key_pressure)                                                                    \
    F(fluid_synth_cc)                                                                              \
    F(fluid_synth_program_change)                                                                  \
    F(fluid_synth_channel_pressure)                                                                \
    F(fluid_synth_pitch_bend)                                                                      \
    F(fluid_synth_all_sounds_off)                                                                  \
    F(fluid_synth_write_float)                                                                     \
    F(fluid_synth_get_active_voice_count)                                                          \
    F(new_fluid_audio_driver2)                                                                     \
    F(delete_fluid_audio_driver)

struct TFluidSynth {
#define HARMODEX_FLUID_ENTRY(name) decltype(&::name) name = nullptr;
    HARMODEX_FLUID_FUNCTIONS(HARMODEX_FLUID_ENTRY)
#undef HARMODEX_FLUID_ENTRY
};

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct TFluidDeleter {
    const TFluidSynth* Fluid = nullptr;
    void operator()(fluid_settings_t* settings) const { Fluid->delete_fluid_settings(settings); }
    void operator()(fluid_synth_t* synth) const { Fluid->delete_fluid_synth(synth); }
    void operator()(fluid_audio_driver_t* driver) const {
        Fluid->delete_fluid_audio_driver(driver);
    }
};
template <class T> using TFluidPtr = std::unique_ptr<T, TFluidDeleter>;

// FluidSynth's default of 0.2 is quiet: C major from FluidR3_GM peaks at -17 dBFS. At 0.45 it
// peaks at -10 dBFS, the loudest chord (five tones from D sharp) at -6 dBFS, and that chord
// pressed twice within one buffer still stays below full scale.
constexpr double Gain = 0.45;

// The buffer each driver asks for, chosen with bench/dropouts.sh: presses whose first second
// held a dropout, of 30, on a null sink, idle / with a busy thread on every core, and the
// stream's latency as the server reports it. PulseAudio keeps one period queued: 384 frames
// 0/4, 7 ms; 512 frames 0/10, 9 ms; 768 frames 0/5, 14 ms; 1024 frames 0/0, 20 ms (the audio
// threads at ordinary priority: 768 frames 17, 1024 frames 4 dropouts under load). ALSA, here
// through its PulseAudio plugin: 256 x 2 frames 0/2, 15 ms; 256 x 3 6/2, 13 ms; 256 x 4 3/2,
// 20 ms; 384 x 2 4/-, 20 ms; 512 x 2 0/-, 34 ms.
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

// FluidSynth and ALSA write a dozen lines to the terminal for one missing audio server, and
// FluidSynth logs from the rendering thread too: what matters is said once, by the worker.
void IgnoreFluidMessage(int, const char*, void*) {}
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    // FluidSynth brings ALSA in; the program does not link it.
    using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD))
        if (auto set =
                reinterpret_cast<int (*)(THandler)>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&IgnoreAlsaError);
}

// Null when the library or one of its functions is missing. A library once resolved stays
// loaded and resolved for the life of the program, exit included: the synthesizers opened later
// share it, one still open at exit frees its parts through it, a driver left behind may still
// run in it, and unloading a library that has started audio threads is not safe.
const TFluidSynth* LoadFluidSynth(const std::string& library) {
    static std::mutex lock;
    static auto& loaded = *new std::map<std::string, TFluidSynth>;
    std::lock_guard guard(lock);
    if (const auto found = loaded.find(library); found != loaded.end())
        return &found->second;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    TFluidSynth fluid;
    bool complete = true;
    const auto resolve = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(handle, name));
        complete = complete && entry;
    };
#define HARMODEX_FLUID_RESOLVE(name) resolve(fluid.name, #name);
    HARMODEX_FLUID_FUNCTIONS(HARMODEX_FLUID_RESOLVE)
#undef HARMODEX_FLUID_RESOLVE
    if (!complete)
        return nullptr;
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid.fluid_set_log_function(level, &IgnoreFluidMessage, nullptr);
    QuietAlsa();
    return &loaded.emplace(library, fluid).first->second;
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

// Messages from the event loop's thread to the rendering thread: one producer, one consumer
// at a time, no locks, fixed room.
class TMessageQueue {
public:
    bool Push(std::uint32_t message) {
        const std::size_t tail = Tail.load(std::memory_order_relaxed);
        if (tail - Head.load(std::memory_order_acquire) == Slots.size())
            return false;
        Slots[tail % Slots.size()] = message;
        Tail.store(tail + 1, std::memory_order_release);
        return true;
    }
    template <std::size_t N> std::size_t Pop(std::array<std::uint32_t, N>& into) {
        const std::size_t head = Head.load(std::memory_order_relaxed);
        const std::size_t count = std::min(Tail.load(std::memory_order_acquire) - head, N);
        for (std::size_t i = 0; i < count; ++i)
            into[i] = Slots[(head + i) % Slots.size()];
        Head.store(head + count, std::memory_order_release);
        return count;
    }
    bool Empty() const {
        return Head.load(std::memory_order_acquire) == Tail.load(std::memory_order_acquire);
    }

private:
    std::array<std::uint32_t, TSynthesizer::QueueCapacity> Slots{};
    std::atomic<std::size_t> Head{0};
    std::atomic<std::size_t> Tail{0};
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

    void Run(const std::shared_ptr<TState>& self);
    bool Load();
    void Fail();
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

    TMessageQueue Queue;
    // Whoever renders holds this; whoever finds it held renders silence. Never waited for on
    // the rendering thread.
    std::atomic<bool> Rendering{false};
    std::atomic<bool> Ready{false};
    std::atomic<bool> Failed{false};
    std::atomic<bool> Running{false};
    std::atomic<int> Starts{0};
    std::atomic<int> Attempts{0};
    std::atomic<std::int64_t> QuietFrames{0};
    std::atomic<int> Voices{0};
    std::atomic<std::int64_t> Rendered{0};

    // The worker's wake-ups; neither the rendering thread nor any FluidSynth call holds it.
    std::mutex Lock;
    std::condition_variable Wake;
    std::string Loaded;
    bool Loading = true;
    bool Closing = false;
    bool Done = false;
    bool Reported = false; // the missing audio has been told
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
    std::unique_lock lock(State->Lock);
    State->Closing = true;
    State->Wake.notify_all();
    // Loading reads local files and ends; the audio may hang in a server that does not answer.
    // A worker that is not back in time is left to end on its own, holding what it uses.
    State->Wake.wait(lock, [this] { return !State->Loading; });
    const bool done = State->Wake.wait_for(lock, CloseWait, [this] { return State->Done; });
    lock.unlock();
    if (done)
        Worker.join();
    else
        Worker.detach();
}

void TSynthesizer::ShortMsg(std::uint32_t message) {
    if (State->Failed.load(std::memory_order_relaxed) || !State->Queue.Push(message))
        return;
    if (!State->Running.load()) {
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
    State->Wake.wait(lock, [this] { return !State->Loading; });
    return !State->Failed;
}

std::string TSynthesizer::SoundFont() {
    std::lock_guard lock(State->Lock);
    return State->Loaded;
}

int TSynthesizer::ActiveVoices() const {
    return State->Voices;
}

bool TSynthesizer::AudioRunning() const {
    return State->Running;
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
    const bool mine = !Rendering.exchange(true, std::memory_order_acquire);
    if (!mine || !Ready.load(std::memory_order_acquire) || (link && link->Retired.load())) {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        if (mine)
            Rendering.store(false, std::memory_order_release);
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
    Rendering.store(false, std::memory_order_release);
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
    while (Rendering.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    Rendering.store(false, std::memory_order_release);
}

// Stops a driver that works: closing it waits for its thread's last buffer. Voices that are
// still held are inaudible; they are let go, so that the next press finds the synthesizer idle.
void TSynthesizer::TState::StopAudio(TAudio audio) {
    Retire(*audio.Link);
    audio.Driver.reset();
    while (Rendering.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    if (Fluid->fluid_synth_get_active_voice_count(Synth.get()) > 0) {
        Fluid->fluid_synth_all_sounds_off(Synth.get(), -1);
        // A buffer rendered into nowhere hands the voices back; no message is taken.
        std::array<float, 64> left, right;
        Fluid->fluid_synth_write_float(Synth.get(), static_cast<int>(left.size()), left.data(), 0,
                                       1, right.data(), 0, 1);
        Voices = Fluid->fluid_synth_get_active_voice_count(Synth.get());
    }
    Rendering.store(false, std::memory_order_release);
}

// With no audio, messages would only sound late, when some later press opens a driver.
void TSynthesizer::TState::Discard() {
    while (Rendering.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    std::array<std::uint32_t, MessagesPerRender> batch;
    while (Queue.Pop(batch) > 0) {
    }
    Rendering.store(false, std::memory_order_release);
}

void TSynthesizer::TState::Fail() {
    Failed = true;
    Discard();
}

bool TSynthesizer::TState::Load() {
    Fluid = LoadFluidSynth(Library);
    if (!Fluid)
        return false;
    const TFluidSynth& fluid = *Fluid;
    Settings = TFluidPtr<fluid_settings_t>(fluid.new_fluid_settings(), TFluidDeleter{Fluid});
    if (!Settings)
        return false;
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
        return false;
    SelectPianos(fluid, synth.get());
    Synth = std::move(synth);
    std::lock_guard lock(Lock);
    Loaded = std::move(loaded);
    Ready.store(true, std::memory_order_release);
    return true;
}

void TSynthesizer::TState::Run(const std::shared_ptr<TState>& self) {
    const bool loaded = Load();
    if (!loaded)
        Fail();
    std::unique_lock lock(Lock);
    Loading = false;
    Wake.notify_all();
    std::optional<TAudio> audio;
    while (!Closing) {
        if (!loaded || Drivers.empty()) {
            Wake.wait(lock, [this] { return Closing; });
            break;
        }
        if (!audio) {
            Wake.wait(lock, [this] { return Closing || !Queue.Empty(); });
            if (Closing)
                break;
            lock.unlock();
            audio = OpenAudio(self);
            if (!audio) {
                Discard();
                if (!Reported)
                    std::fprintf(stderr,
                                 "harmodex: no audio output (%s): Play stays silent until one "
                                 "is available\n",
                                 Names.c_str());
                Reported = true;
            } else {
                Reported = false;
                Running = true;
                ++Starts;
            }
            ++Attempts;
            lock.lock();
            continue;
        }

        Wake.wait_for(lock, DriverCheck, [this] { return Closing; });
        if (Closing)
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
            std::thread([closing = std::move(*audio)]() mutable {
                closing.Driver.reset();
            }).detach();
        } else {
            StopAudio(std::move(*audio));
        }
        audio.reset();
        Running = false;
        lock.lock();
    }
    lock.unlock();
    if (audio)
        StopAudio(std::move(*audio));
    Running = false;
    lock.lock();
    Done = true;
    Wake.notify_all();
}
