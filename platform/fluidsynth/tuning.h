// SPDX-License-Identifier: MIT
#pragma once
// The synthesizer's settings, each with the reason for its value; the measurements behind them
// are in the README's benchmark section.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tuning {

using namespace std::chrono_literals;

inline constexpr int SampleRate = 44100;

// FluidSynth's default of 0.2 is quiet for the piano; at this gain the loudest chord the
// program plays, pressed twice within one buffer, still stays below full scale.
inline constexpr double Gain = 0.45;

// The buffer our PulseAudio stream starts with: what the server granted FluidSynth's own
// PulseAudio driver for its period below, the smallest that did not drop out on an idle
// machine. After a dropout it grows by half, up to a tenth of a second, and stays grown.
inline constexpr int PulseBufferFrames = 768;
inline constexpr int PulseMostBufferFrames = SampleRate / 10;
// FluidSynth's own drivers: frames per period and periods.
inline constexpr int FluidPulsePeriodFrames = 1024;
inline constexpr int AlsaPeriodFrames = 256;
inline constexpr int Periods = 2;

// A press is at most six messages. Sixteen messages start at most a few dozen voices, far
// below what FluidSynth's event queue takes between two rendered buffers (64 entries per voice
// of polyphony, about 50 per new voice).
inline constexpr std::size_t MessagesPerRender = 16;

// A press that could not start sounding this soon (the audio server hung) is not played late.
inline constexpr auto StalePress = 500ms;

// Below the smallest step of 16-bit audio the output counts as silent. Silent this long with no
// voice left, the reverb's tail has passed too; silent a while longer, the voices still held
// are inaudible for good (a piano's decay only falls), and are let go.
inline constexpr float QuietLevel = 1.0f / 32768;
inline constexpr std::int64_t QuietTail = SampleRate / 5;
inline constexpr std::int64_t InaudibleVoices = SampleRate / 2;

// How often the worker looks at a running driver, and how long a driver may go without asking
// for sound before it counts as gone: far longer than any driver's period once it runs, and for
// our stream as long as a press may wait. In its first seconds a driver may wait far longer,
// for a sink that wakes from suspension, or for a null sink, which takes a long first block
// before it asks again.
inline constexpr auto DriverCheck = 50ms;
inline constexpr auto DriverStall = 200ms;
inline constexpr auto StreamStall = StalePress;
inline constexpr auto DriverStart = 3s;
// How long closing waits for the audio to stop; a hung audio server must not hold up the exit.
inline constexpr auto CloseWait = 500ms;

// Above every ordinary thread, below the audio server's own (PulseAudio's sink runs at 5), so
// that a busy machine delays no buffer.
inline constexpr int RealtimePriority = 4;

inline constexpr int DrumChannel = 9;

} // namespace tuning
