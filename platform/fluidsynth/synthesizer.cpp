// SPDX-License-Identifier: MIT
#include "synthesizer.h"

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
    F(fluid_synth_write_float)                                                                     \
    F(fluid_synth_get_active_voice_count)                                                          \
    F(new_fluid_audio_driver2)                                                                     \
    F(delete_fluid_audio_driver)

struct TFluidSynth {
#define HARMODEX_FLUID_ENTRY(name) decltype(&::name) name = nullptr;
    HARMODEX_FLUID_FUNCTIONS(HARMODEX_FLUID_ENTRY)
#undef HARMODEX_FLUID_ENTRY
};

void TFluidDeleter::operator()(fluid_settings_t* settings) const {
    Fluid->delete_fluid_settings(settings);
}

void TFluidDeleter::operator()(fluid_synth_t* synth) const {
    Fluid->delete_fluid_synth(synth);
}

void TFluidDeleter::operator()(fluid_audio_driver_t* driver) const {
    Fluid->delete_fluid_audio_driver(driver);
}

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <type_traits>

namespace {

// FluidSynth's default of 0.2 is quiet: C major from FluidR3_GM peaks at -17 dBFS. At 0.45 it
// peaks at -10 dBFS, the loudest chord (five tones from D sharp) at -6 dBFS, and that chord
// pressed twice within one buffer still stays below full scale.
constexpr double Gain = 0.45;

// The buffer each driver asks for. PulseAudio keeps one buffer queued: 384 frames give a 6.5 ms
// stream buffer there, where 256 frames underran audibly on a null sink. ALSA keeps two
// buffers: 256 frames make 11.6 ms in all. Either way a press sounds within about 12 ms.
constexpr int PulseAudioPeriodFrames = 384;
constexpr int AlsaPeriodFrames = 256;
constexpr int Periods = 2;

// A press is at most six messages. Sixteen messages start at most a few dozen voices, far
// below what FluidSynth's event queue takes between two rendered buffers (64 entries per voice
// of polyphony, about 50 per new voice).
constexpr std::size_t MessagesPerRender = 16;

// Below the smallest step of 16-bit audio the output counts as silent; once it has been
// silent this long with no voice left, the reverb's tail has passed too.
constexpr float QuietLevel = 1.0f / 32768;
constexpr std::int64_t QuietTail = TSynthesizer::SampleRate / 5;
constexpr auto IdleCheck = std::chrono::milliseconds(250);

constexpr int DrumChannel = 9;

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

// Null when the library or one of its functions is missing. A library once resolved stays
// loaded and resolved for the life of the program, exit included: the synthesizers opened later
// share it, one still open at exit frees its parts through it, and unloading a library that has
// started audio threads is not safe.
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
    // FluidSynth announces every driver it starts; the driver starts on every press after a
    // pause.
    fluid.fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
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

} // namespace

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

    std::unique_ptr<TSynthesizer> synthesizer(new TSynthesizer(options, std::move(soundFonts)));
    synthesizer->Worker = std::thread(&TSynthesizer::Run, synthesizer.get());
    return synthesizer;
}

TSynthesizer::TSynthesizer(const TSynthesizerOptions& options, std::vector<std::string> soundFonts)
    : Library(options.Library), Options(options.Settings), SystemSoundFonts(!options.SoundFonts),
      SoundFonts(std::move(soundFonts)), Drivers(options.AudioDrivers) {}

TSynthesizer::~TSynthesizer() {
    {
        std::lock_guard lock(Lock);
        Closing = true;
    }
    Wake.notify_all();
    if (Worker.joinable())
        Worker.join();
}

void TSynthesizer::ShortMsg(std::uint32_t message) {
    {
        std::lock_guard lock(Lock);
        if (Failed)
            return;
        Pending.push_back(message);
    }
    Wake.notify_all();
}

void TSynthesizer::Apply(std::uint32_t message) {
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

void TSynthesizer::Render(int frames, float* left, float* right) {
    Rendered += frames;
    if (!Ready.load(std::memory_order_acquire)) {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        QuietFrames += frames;
        return;
    }

    std::array<std::uint32_t, MessagesPerRender> batch;
    std::size_t count = 0;
    {
        std::lock_guard lock(Lock);
        if (!Stopping && !Pending.empty()) {
            count = std::min(Pending.size(), batch.size());
            std::copy_n(Pending.begin(), count, batch.begin());
            Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(count));
            QuietFrames = 0;
        }
    }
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

int TSynthesizer::AudioCallback(void* data, int frames, int, float**, int outputCount,
                                float** outputs) {
    if (outputCount < 2)
        return FLUID_FAILED;
    static_cast<TSynthesizer*>(data)->Render(frames, outputs[0], outputs[1]);
    return FLUID_OK;
}

TFluidPtr<fluid_audio_driver_t> TSynthesizer::OpenAudio() {
    QuietFrames = 0;
    for (auto name = Drivers.begin(); name != Drivers.end(); ++name) {
        // Only the callback form lets messages in between two buffers.
        Fluid->fluid_settings_setstr(Settings.get(), "audio.driver", name->c_str());
        Fluid->fluid_settings_setint(Settings.get(), "audio.period-size",
                                     *name == "alsa" ? AlsaPeriodFrames : PulseAudioPeriodFrames);
        TFluidPtr<fluid_audio_driver_t> driver(
            Fluid->new_fluid_audio_driver2(Settings.get(), &TSynthesizer::AudioCallback, this),
            TFluidDeleter{Fluid});
        if (driver) {
            std::rotate(Drivers.begin(), name, name + 1);
            return driver;
        }
    }
    return nullptr;
}

// Whatever fails, the synthesizer stays silent for good and takes no more messages.
bool TSynthesizer::Fail() {
    {
        std::lock_guard lock(Lock);
        Failed = true;
        Pending.clear();
    }
    Wake.notify_all();
    return false;
}

bool TSynthesizer::Load() {
    Fluid = LoadFluidSynth(Library);
    if (!Fluid)
        return Fail();
    const TFluidSynth& fluid = *Fluid;
    Settings = TFluidPtr<fluid_settings_t>(fluid.new_fluid_settings(), TFluidDeleter{Fluid});
    if (!Settings)
        return Fail();
    fluid_settings_t* settings = Settings.get();
    fluid.fluid_settings_setnum(settings, "synth.sample-rate", SampleRate);
    fluid.fluid_settings_setnum(settings, "synth.gain", Gain);
    // Reads only the samples of the presets in use: 28 MB instead of 170 MB for FluidR3_GM.
    fluid.fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid.fluid_settings_setint(settings, "audio.periods", Periods);
    for (const auto& [name, value] : Options)
        fluid.fluid_settings_setstr(settings, name.c_str(), value.c_str());

    // Whether there is any audio to be had is known only by opening a driver. Freed at once,
    // before it has written more than its first buffer, it keeps nobody waiting for the server.
    // Without any, the sound set is not worth loading.
    if (!Drivers.empty() && !OpenAudio())
        return Fail();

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
        return Fail();
    SelectPianos(fluid, synth.get());
    {
        std::lock_guard lock(Lock);
        Synth = std::move(synth);
        Loaded = std::move(loaded);
        Ready.store(true, std::memory_order_release);
    }
    Wake.notify_all();
    return true;
}

void TSynthesizer::StopAudio(std::unique_lock<std::mutex>& lock) {
    Stopping = true;
    lock.unlock();
    Driver.reset();
    lock.lock();
    Stopping = false;
    Running = false;
}

void TSynthesizer::Run() {
    const bool loaded = Load();
    std::unique_lock lock(Lock);
    while (!Closing) {
        if (!loaded || Drivers.empty()) {
            Wake.wait(lock, [this] { return Closing; });
            break;
        }
        if (!Running) {
            Wake.wait(lock, [this] { return Closing || !Pending.empty(); });
            if (Closing)
                break;
            lock.unlock();
            TFluidPtr<fluid_audio_driver_t> driver = OpenAudio();
            lock.lock();
            if (!driver) {
                // The audio has gone away; the next message tries again.
                Pending.clear();
                continue;
            }
            Driver = std::move(driver);
            Running = true;
            ++Starts;
            continue;
        }

        Wake.wait_for(lock, IdleCheck, [this] { return Closing; });
        if (!Closing && Pending.empty() && QuietFrames >= QuietTail && Voices == 0)
            StopAudio(lock);
    }
    StopAudio(lock);
}

bool TSynthesizer::WaitUntilLoaded() {
    std::unique_lock lock(Lock);
    Wake.wait(lock, [this] { return Failed || Ready.load(); });
    return !Failed;
}

std::string TSynthesizer::SoundFont() {
    std::lock_guard lock(Lock);
    return Loaded;
}

int TSynthesizer::ActiveVoices() const {
    return Voices;
}

bool TSynthesizer::AudioRunning() {
    std::lock_guard lock(Lock);
    return Running;
}

int TSynthesizer::AudioStarts() {
    std::lock_guard lock(Lock);
    return Starts;
}
