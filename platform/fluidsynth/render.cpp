// SPDX-License-Identifier: MIT
// Rendering, on the audio's own thread: messages in, sound out, and the quiet meter that tells
// the worker when the audio may stop. No lock, no allocation, no log of ours.
#include "short_message.h"
#include "synthesizer_state.h"

#include <algorithm>
#include <array>
#include <cmath>

std::int64_t SteadyNow() {
    return Nanoseconds(std::chrono::steady_clock::now().time_since_epoch());
}

void TSynthesizer::TState::Apply(std::uint32_t message) {
    using TKind = TShortMessage::TKind;
    const TFluidSynth& fluid = *Fluid;
    fluid_synth_t* synth = Synth.get();
    const TShortMessage m = DecodeShortMessage(message);
    switch (m.Kind) {
    case TKind::NoteOff:
        fluid.fluid_synth_noteoff(synth, m.Channel, m.Data1);
        break;
    case TKind::NoteOn:
        fluid.fluid_synth_noteon(synth, m.Channel, m.Data1, m.Data2);
        break;
    case TKind::KeyPressure:
        fluid.fluid_synth_key_pressure(synth, m.Channel, m.Data1, m.Data2);
        break;
    case TKind::Controller:
        fluid.fluid_synth_cc(synth, m.Channel, m.Data1, m.Data2);
        break;
    case TKind::ProgramChange:
        fluid.fluid_synth_program_change(synth, m.Channel, m.Data1);
        break;
    case TKind::ChannelPressure:
        fluid.fluid_synth_channel_pressure(synth, m.Channel, m.Data1);
        break;
    case TKind::PitchBend:
        fluid.fluid_synth_pitch_bend(synth, m.Channel, m.Data1);
        break;
    case TKind::None:
        break;
    }
}

// A press that a later one has overtaken, or that waited too long for the audio. Whatever ends
// a sound is never stale.
bool TSynthesizer::TState::Stale(const TQueuedMessage& queued, std::int64_t now,
                                 const TDriverLink& link) const {
    if (!DecodeShortMessage(queued.Message).StartsSound())
        return false;
    const std::int64_t since =
        std::max({queued.Queued, LoadedAt.load(std::memory_order_relaxed), link.Opened});
    return queued.Press != LatestPress.load(std::memory_order_acquire) ||
           now - since > Nanoseconds(tuning::StalePress);
}

// `step` apart, so that both channels may share one interleaved buffer. An owner that renders
// for itself (no link) plays every message whenever it asks.
void TSynthesizer::TState::Render(int frames, float* left, float* right, int step,
                                  const TDriverLink* link) {
    Rendered += frames;
    const std::unique_lock turn(Rendering, std::try_to_lock);
    // Loaded once the worker has left Loading for anything but Silent; a closed one is stopped.
    const TLife life = Life.load(std::memory_order_acquire);
    const bool loaded = life == TLife::Idle || life == TLife::Playing || life == TLife::Closing;
    if (!turn.owns_lock() || !loaded || (link && link->Retired.load())) {
        for (int i = 0; i < frames; ++i)
            left[i * step] = right[i * step] = 0.0f;
        return;
    }

    std::array<TQueuedMessage, tuning::MessagesPerRender> batch;
    const std::size_t count = Queue.Pop(batch);
    const std::int64_t now = link && count ? SteadyNow() : 0;
    // Here, on the rendering thread, the events these calls queue are taken up by the very
    // next write.
    for (std::size_t i = 0; i < count; ++i)
        if (!link || !Stale(batch[i], now, *link)) {
            Apply(batch[i].Message);
            QuietFrames = 0;
        }
    Fluid->fluid_synth_write_float(Synth.get(), frames, left, 0, step, right, 0, step);
    // Rendering hands ended voices back through a queue as long as the polyphony, which only
    // a call into the synthesizer's interface empties. Left alone through a long release of
    // many voices it overflows, and the voices it drops stay taken for good.
    Voices = Fluid->fluid_synth_get_active_voice_count(Synth.get());

    float peak = 0;
    for (int i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(left[i * step]), std::fabs(right[i * step])});
    if (peak >= tuning::QuietLevel)
        QuietFrames = 0;
    else
        QuietFrames += frames;
}

bool TSynthesizer::TState::Quiet() const {
    const std::int64_t quiet = QuietFrames;
    return quiet >= tuning::InaudibleVoices || (quiet >= tuning::QuietTail && Voices == 0);
}

int TSynthesizer::TState::AudioCallback(void* data, int frames, int, float**, int outputCount,
                                        float** outputs) {
    auto* link = static_cast<TDriverLink*>(data);
    link->LastCallback.store(SteadyNow(), std::memory_order_relaxed);
    if (outputCount < 2)
        return FLUID_FAILED;
    link->State->Render(frames, outputs[0], outputs[1], 1, link);
    return FLUID_OK;
}

void TSynthesizer::TState::StreamCallback(void* data, int frames, float* interleaved) {
    auto* link = static_cast<TDriverLink*>(data);
    link->LastCallback.store(SteadyNow(), std::memory_order_relaxed);
    link->State->Render(frames, interleaved, interleaved + 1, 2, link);
}
