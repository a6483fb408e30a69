// SPDX-License-Identifier: MIT
// The synthesizer's worker: it loads FluidSynth and the sound set, then starts the audio for a
// press, watches it, and stops it once the sound has died away or the server has gone.
#include "synthesizer.h"

#include "realtime.h"
#include "short_message.h"
#include "sound_fonts.h"
#include "synthesizer_state.h"

#include <algorithm>
#include <array>
#include <cstdio>

static_assert(TSynthesizer::SampleRate == tuning::SampleRate);
static_assert(TSynthesizer::MostBufferFrames == tuning::PulseMostBufferFrames);

namespace {

constexpr const char* OurStream = "pulse";

std::string DriverNames(const std::vector<std::string>& drivers) {
    std::string names;
    for (const std::string& driver : drivers) {
        if (!names.empty())
            names += ", ";
        names += driver == OurStream || driver == "pulseaudio" ? "PulseAudio"
                 : driver == "alsa"                            ? "ALSA"
                                                               : driver;
    }
    return names;
}

std::string Setting(const std::vector<std::pair<std::string, std::string>>& settings,
                    const std::string& name) {
    std::string value;
    for (const auto& [key, set] : settings)
        if (key == name)
            value = set;
    return value;
}

} // namespace

TSynthesizer::TState::TState(const TSynthesizerOptions& options,
                             std::vector<std::string> soundFonts, TPianoSet piano)
    : Library(options.Library), Options(options.Settings), PeriodFrames(options.PeriodFrames),
      PeriodCount(options.Periods), Realtime(options.Realtime),
      SystemSoundFonts(!options.SoundFonts), SoundFonts(std::move(soundFonts)),
      Piano(std::move(piano)), Drivers(options.AudioDrivers),
      Names(DriverNames(options.AudioDrivers)),
      PulseServer(Setting(options.Settings, "audio.pulseaudio.server")),
      Buffer(options.PeriodFrames ? options.PeriodFrames : tuning::PulseBufferFrames,
             std::max(options.PeriodFrames, tuning::PulseMostBufferFrames)) {}

TSynthesizer::TSynthesizer(std::shared_ptr<TState> state) : State(std::move(state)) {}

std::unique_ptr<TSynthesizer> TSynthesizer::Open(const TSynthesizerOptions& options) {
    std::vector<std::string> wanted =
        options.SoundFonts ? *options.SoundFonts : DistributionSoundFonts();
    std::vector<std::string> soundFonts = ExistingFiles(wanted);
    TPianoSet piano;
    if (!options.SoundFonts) {
        piano = BuiltPianoSet();
        if (options.PianoSet)
            piano.Path = *options.PianoSet;
        if (!piano.Path.empty())
            wanted.push_back(piano.Path);
    }
    if (soundFonts.empty() && ExistingFiles({piano.Path}).empty()) {
        ReportNoSoundSet(wanted);
        return nullptr;
    }
    auto state = std::make_shared<TState>(options, std::move(soundFonts), std::move(piano));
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
        done = State->Wake.wait_for(lock, tuning::CloseWait,
                                    [this] { return State->Life == TLife::Closed; });
    }
    lock.unlock();
    if (done)
        Worker.join();
    else
        Worker.detach();
}

void TSynthesizer::ShortMsg(std::uint32_t message) {
    using TLife = TState::TLife;
    TState& state = *State;
    if (state.Life.load(std::memory_order_relaxed) == TLife::Silent)
        return;
    // A press is a program change and the note-ons after it, or a run of note-ons alone.
    const TShortMessage decoded = DecodeShortMessage(message);
    const bool startsPress = decoded.Kind == TShortMessage::TKind::ProgramChange ||
                             (decoded.StartsSound() && !state.InPress);
    const std::uint32_t press = startsPress ? state.Presses + 1 : state.Presses;
    if (!state.Queue.Push(TQueuedMessage{message, press, SteadyNow()}))
        return;
    state.InPress = decoded.StartsSound();
    if (startsPress) {
        state.Presses = press;
        state.LatestPress.store(press, std::memory_order_release);
    }
    if (state.Life.load() != TLife::Playing) {
        // Taken so that the worker cannot miss the message between looking and waiting.
        std::lock_guard lock(state.Lock);
    }
    state.Wake.notify_all();
}

void TSynthesizer::Render(int frames, float* left, float* right) {
    State->Render(frames, left, right, 1, nullptr);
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

int TSynthesizer::BufferFrames() const {
    return State->Buffer.Frames;
}

int TSynthesizer::BufferGrowths() const {
    return State->Buffer.Growths;
}

// Our stream, on the connection kept from the last one while its server lasts.
std::optional<TAudio> TSynthesizer::TState::OpenStream(std::unique_ptr<TDriverLink> link) {
    const auto cancelled = [this] { return Life.load() == TLife::Closing; };
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(tuning::DriverStart);
    if (Connection && !Connection->Alive())
        Connection.reset();
    if (!Connection) {
        Connection = TPulseConnection::Open(PulseServer, Realtime ? tuning::RealtimePriority : 0,
                                            wait, cancelled);
        if (!Connection)
            return std::nullopt;
        // A press waits for the audio from here: connecting anew (a server that started again)
        // is our own work, not a server that hangs.
        link->Opened = SteadyNow();
        link->LastCallback = link->Opened;
    }
    const TPulseRenderer renderer{&TState::StreamCallback, link.get()};
    if (!Connection->Play(renderer, Buffer, SampleRate, wait, cancelled)) {
        Connection.reset();
        return std::nullopt;
    }
    return TAudio{std::move(link), nullptr, std::move(Connection)};
}

std::optional<TAudio> TSynthesizer::TState::OpenAudio(const std::shared_ptr<TState>& self) {
    QuietFrames = 0;
    // Closing: no further driver is tried, since opening one may hang as well.
    for (auto name = Drivers.begin(); name != Drivers.end() && Life != TLife::Closing; ++name) {
        auto link = std::make_unique<TDriverLink>();
        link->State = self;
        link->Opened = SteadyNow();
        link->LastCallback = link->Opened;
        std::optional<TAudio> audio;
        if (*name == OurStream) {
            audio = OpenStream(std::move(link));
        } else {
            const int period = PeriodFrames      ? PeriodFrames
                               : *name == "alsa" ? tuning::AlsaPeriodFrames
                                                 : tuning::FluidPulsePeriodFrames;
            Fluid->fluid_settings_setstr(Settings.get(), "audio.driver", name->c_str());
            Fluid->fluid_settings_setint(Settings.get(), "audio.period-size", period);
            // Only the callback form lets messages in between two buffers.
            const TRealtimeScope realtime(Realtime, tuning::RealtimePriority);
            TFluidPtr<fluid_audio_driver_t> driver(
                Fluid->new_fluid_audio_driver2(Settings.get(), &TState::AudioCallback, link.get()),
                TFluidDeleter{Fluid});
            if (driver)
                audio = TAudio{std::move(link), std::move(driver), nullptr};
        }
        if (audio) {
            std::rotate(Drivers.begin(), name, name + 1);
            return audio;
        }
    }
    return std::nullopt;
}

// Its server went away or hangs: no buffer asked for in too long.
bool TSynthesizer::TState::Stalled(const TAudio& audio) const {
    const std::int64_t now = SteadyNow();
    const bool starting = now - audio.Link->Opened < Nanoseconds(tuning::DriverStart);
    const auto stall = starting           ? tuning::DriverStart
                       : audio.Connection ? tuning::StreamStall
                                          : tuning::DriverStall;
    return now - audio.Link->LastCallback.load(std::memory_order_relaxed) > Nanoseconds(stall);
}

// Once this returns, the driver's callback no longer renders.
void TSynthesizer::TState::Retire(TDriverLink& link) {
    link.Retired = true;
    // A buffer that began before it saw the link retired is waited for.
    const std::lock_guard turn(Rendering);
}

// Stops audio that works: closing FluidSynth's driver waits for its thread's last buffer; our
// stream leaves the server, and its connection is kept for the next. Voices that are still held
// are inaudible; they are let go, so that the next press finds the synthesizer idle.
void TSynthesizer::TState::StopAudio(TAudio audio) {
    Retire(*audio.Link);
    audio.Driver.reset();
    if (audio.Connection) {
        audio.Connection->Stop();
        Connection = std::move(audio.Connection);
    }
    LetVoicesGo();
}

// With no audio rendering them, the voices still held would wait for the next press's audio.
void TSynthesizer::TState::LetVoicesGo() {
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

// With no audio, messages would only sound late, when some later press opens it.
void TSynthesizer::TState::Discard() {
    const std::lock_guard turn(Rendering);
    std::array<TQueuedMessage, tuning::MessagesPerRender> batch;
    while (const std::size_t count = Queue.Pop(batch))
        for (std::size_t i = 0; i < count; ++i)
            GivenUp = std::max(GivenUp, batch[i].Press);
}

// The rest of a press that found no audio, queued after it was given up, goes the same way
// without another try: it would only sound as part of a chord.
void TSynthesizer::TState::DiscardGivenUp() {
    const std::lock_guard turn(Rendering);
    while (Queue.PopIf([this](const TQueuedMessage& queued) { return queued.Press <= GivenUp; })) {
    }
}

// Once for each growth; the stream's thread only counts them.
void TSynthesizer::TState::ReportGrowth() {
    const int growths = Buffer.Growths;
    if (growths == GrowthsReported)
        return;
    GrowthsReported = growths;
    std::fprintf(stderr,
                 "harmodex: the audio ran dry; its buffer grows to %d ms for the rest of the "
                 "session\n",
                 (Buffer.Frames * 1000 + SampleRate / 2) / SampleRate);
}

// With Lock held.
void TSynthesizer::TState::Become(TLife life) {
    Life.store(life, std::memory_order_release);
    Wake.notify_all();
}

// The sound set in use, or nothing when the library or every sound set failed; says which.
std::string TSynthesizer::TState::Load() {
    Fluid = LoadFluidSynth(Library);
    if (!Fluid) {
        ReportNoFluidSynth(Library);
        return {};
    }
    const TFluidSynth& fluid = *Fluid;
    Settings = TFluidPtr<fluid_settings_t>(fluid.new_fluid_settings(), TFluidDeleter{Fluid});
    if (!Settings)
        return {};
    fluid_settings_t* settings = Settings.get();
    fluid.fluid_settings_setnum(settings, "synth.sample-rate", SampleRate);
    fluid.fluid_settings_setnum(settings, "synth.gain", tuning::Gain);
    // Reads only the samples of the presets in use, a small part of a General MIDI set.
    fluid.fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid.fluid_settings_setint(settings, "audio.periods",
                                PeriodCount ? PeriodCount : tuning::Periods);
    for (const auto& [name, value] : Options)
        fluid.fluid_settings_setstr(settings, name.c_str(), value.c_str());
    if (SystemSoundFonts) {
        PutFluidDefaultFirst(fluid, settings, SoundFonts);
        PlacePianoSet(Piano, SoundFonts);
    }

    TFluidPtr<fluid_synth_t> synth(fluid.new_fluid_synth(settings), TFluidDeleter{Fluid});
    if (!synth)
        return {};
    std::string loaded = LoadSoundFont(fluid, synth.get(), SoundFonts);
    if (loaded.empty()) {
        ReportNoSoundSet(SoundFonts);
        return {};
    }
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
    LoadedAt = SteadyNow();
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
            DiscardGivenUp();
            if (Queue.Empty()) {
                lock.lock();
                continue;
            }
            audio = OpenAudio(self);
            if (!audio) {
                Discard();
                if (!reported && !closing())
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

        Wake.wait_for(lock, tuning::DriverCheck, closing);
        if (closing())
            break;
        ReportGrowth();
        const bool stalled = Stalled(*audio);
        const bool idle = Queue.Empty() && Quiet();
        if (!stalled && !idle)
            continue;
        lock.unlock();
        if (stalled) {
            // Its server went away or hangs. Closing it may hang as well, so another thread
            // does it, and the next press opens new audio meanwhile.
            Retire(*audio->Link);
            LetVoicesGo();
            std::thread([stale = std::move(*audio)]() mutable {
                stale.Driver.reset();
                stale.Connection.reset();
            }).detach();
        } else {
            StopAudio(std::move(*audio));
        }
        audio.reset();
        lock.lock();
        ReportGrowth();
        if (!closing())
            Become(TLife::Idle);
    }
    lock.unlock();
    if (audio)
        StopAudio(std::move(*audio));
    Connection.reset();
    lock.lock();
    Become(TLife::Closed);
}
