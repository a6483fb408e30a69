// SPDX-License-Identifier: MIT
#pragma once

#include "platform/fluidsynth/synthesizer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

// A synthesizer whose sound set has loaded; none where it could not load one.
inline std::unique_ptr<TSynthesizer> OpenLoaded(const TSynthesizerOptions& options) {
    auto synthesizer = TSynthesizer::Open(options);
    if (synthesizer && !synthesizer->WaitUntilLoaded())
        return nullptr;
    return synthesizer;
}

// Sound rendered from a synthesizer without audio.
struct TSound {
    std::vector<float> Left;
    std::vector<float> Right;

    float Peak() const {
        float peak = 0;
        for (std::size_t i = 0; i < Left.size(); ++i)
            peak = std::max({peak, std::fabs(Left[i]), std::fabs(Right[i])});
        return peak;
    }

    // The amplitude of one frequency in both channels' mean, 1 for a full-scale sine (the
    // Goertzel algorithm over a Hann window).
    double Level(double frequency) const {
        const std::size_t n = Left.size();
        const double step = 2 * std::numbers::pi * frequency / TSynthesizer::SampleRate;
        const double coefficient = 2 * std::cos(step);
        double s1 = 0, s2 = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double window =
                0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                     static_cast<double>(n - 1));
            const double s0 = window * (Left[i] + Right[i]) / 2 + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) * 4 /
               static_cast<double>(n);
    }
};

inline double Decibels(double amplitude) {
    return 20 * std::log10(amplitude);
}

// Renders in buffers as an audio driver would.
inline TSound Render(TSynthesizer& synthesizer, int frames) {
    constexpr int Buffer = 256;
    TSound sound;
    sound.Left.resize(static_cast<std::size_t>(frames));
    sound.Right.resize(static_cast<std::size_t>(frames));
    for (int done = 0; done < frames; done += Buffer)
        synthesizer.Render(std::min(Buffer, frames - done), sound.Left.data() + done,
                           sound.Right.data() + done);
    return sound;
}

inline int Seconds(double seconds) {
    return static_cast<int>(seconds * TSynthesizer::SampleRate);
}
