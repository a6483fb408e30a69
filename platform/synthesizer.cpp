// SPDX-License-Identifier: MIT
#include "synthesizer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>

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

std::vector<std::string> SystemSoundFonts(fluid_settings_t* settings) {
    std::vector<std::string> paths;
    char* own = nullptr;
    if (fluid_settings_dupstr(settings, "synth.default-soundfont", &own) == FLUID_OK && own)
        paths.emplace_back(own);
    fluid_free(own);
    for (const char* path : {
             "/usr/share/sounds/sf2/default-GM.sf2",
             "/usr/share/sounds/sf3/default-GM.sf3",
             "/usr/share/soundfonts/default.sf2",
             "/usr/share/sounds/sf2/FluidR3_GM.sf2",
             "/usr/share/sounds/sf2/TimGM6mb.sf2",
         })
        paths.emplace_back(path);
    return paths;
}

// General MIDI's start: the grand piano on every channel but the drums. Its samples are read
// here, not on the rendering thread at the first note. The drum kit is left unselected: the
// program plays the piano only, and the kit's samples alone weigh 11 MB in FluidR3_GM, a third
// of the synthesizer. A program change selects it, or any other preset, when it is wanted.
void SelectPianos(fluid_synth_t* synth) {
    for (int channel = 0; channel < fluid_synth_count_midi_channels(synth); ++channel)
        if (channel != DrumChannel)
            fluid_synth_program_change(synth, channel, 0);
}

} // namespace

std::unique_ptr<TSynthesizer> TSynthesizer::Open(const TSynthesizerOptions& options) {
    // FluidSynth announces every driver it starts; the driver starts on every press after a
    // pause.
    static const bool quiet = (fluid_set_log_function(FLUID_INFO, nullptr, nullptr), true);
    (void)quiet;

    TFluidPtr<fluid_settings_t> settings(new_fluid_settings());
    if (!settings)
        return nullptr;
    fluid_settings_setnum(settings.get(), "synth.sample-rate", SampleRate);
    fluid_settings_setnum(settings.get(), "synth.gain", Gain);
    // Reads only the samples of the presets in use: 28 MB instead of 170 MB for FluidR3_GM.
    fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings.get(), "audio.periods", Periods);
    for (const auto& [name, value] : options.Settings)
        fluid_settings_setstr(settings.get(), name.c_str(), value.c_str());

    std::vector<std::string> soundFonts;
    for (const std::string& path :
         options.SoundFonts ? *options.SoundFonts : SystemSoundFonts(settings.get()))
        if (IsFile(path) && fluid_is_soundfont(path.c_str()) &&
            std::find(soundFonts.begin(), soundFonts.end(), path) == soundFonts.end())
            soundFonts.push_back(path);
    if (soundFonts.empty())
        return nullptr;

    std::unique_ptr<TSynthesizer> synthesizer(
        new TSynthesizer(std::move(settings), std::move(soundFonts), options.AudioDrivers));
    // Whether there is any audio to be had is known only by opening a driver. Freed at once,
    // before it has written more than its first buffer, it keeps nobody waiting for the server.
    if (!synthesizer->Drivers.empty() && !synthesizer->OpenAudio())
        return nullptr;
    synthesizer->Worker = std::thread(&TSynthesizer::Run, synthesizer.get());
    return synthesizer;
}

TSynthesizer::TSynthesizer(TFluidPtr<fluid_settings_t> settings,
                           std::vector<std::string> soundFonts, std::vector<std::string> drivers)
    : Settings(std::move(settings)), SoundFonts(std::move(soundFonts)),
      Drivers(std::move(drivers)) {}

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
    fluid_synth_t* synth = Synth.get();
    const int status = static_cast<int>(message & 0xFF);
    const int channel = status & 0x0F;
    const int data1 = static_cast<int>((message >> 8) & 0x7F);
    const int data2 = static_cast<int>((message >> 16) & 0x7F);
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, data1);
        break;
    case 0x90: // velocity 0 is a note-off
        fluid_synth_noteon(synth, channel, data1, data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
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
    fluid_synth_write_float(Synth.get(), frames, left, 0, 1, right, 0, 1);
    // Rendering hands ended voices back through a queue as long as the polyphony, which only
    // a call into the synthesizer's interface empties. Left alone through a long release of
    // many voices it overflows, and the voices it drops stay taken for good.
    Voices = fluid_synth_get_active_voice_count(Synth.get());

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
        fluid_settings_setstr(Settings.get(), "audio.driver", name->c_str());
        fluid_settings_setint(Settings.get(), "audio.period-size",
                              *name == "alsa" ? AlsaPeriodFrames : PulseAudioPeriodFrames);
        TFluidPtr<fluid_audio_driver_t> driver(
            new_fluid_audio_driver2(Settings.get(), &TSynthesizer::AudioCallback, this));
        if (driver) {
            std::rotate(Drivers.begin(), name, name + 1);
            return driver;
        }
    }
    return nullptr;
}

void TSynthesizer::Load() {
    TFluidPtr<fluid_synth_t> synth(new_fluid_synth(Settings.get()));
    std::string loaded;
    if (synth)
        for (const std::string& path : SoundFonts)
            if (fluid_synth_sfload(synth.get(), path.c_str(), 0) != FLUID_FAILED) {
                loaded = path;
                break;
            }
    if (!loaded.empty())
        SelectPianos(synth.get());
    {
        std::lock_guard lock(Lock);
        if (loaded.empty()) {
            Failed = true;
            Pending.clear();
        } else {
            Synth = std::move(synth);
            Loaded = std::move(loaded);
            Ready.store(true, std::memory_order_release);
        }
    }
    Wake.notify_all();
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
    Load();
    std::unique_lock lock(Lock);
    while (!Closing) {
        if (Failed || Drivers.empty()) {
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
