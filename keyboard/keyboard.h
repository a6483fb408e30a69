// SPDX-License-Identifier: MIT
#pragma once

#include "platform/canvas.h"

#include <array>
#include <cstdint>

inline constexpr int KeyboardWidth = 246;
inline constexpr int KeyboardHeight = 86;
inline constexpr int MarkerSize = 10;

namespace KeyboardDetail {
// Marker boxes of the lower octave; the upper octave lies 113 pixels to the right, one more
// than the seven white keys' 112, so its discs sit one pixel further right within their keys.
inline constexpr std::array<std::int32_t, 12> LowerX{4,  12, 20, 28, 36, 52,
                                                     60, 68, 76, 84, 92, 100};
inline constexpr std::array<std::int32_t, 12> LowerY{70, 40, 70, 40, 70, 70,
                                                     40, 70, 40, 70, 40, 70};
inline constexpr std::int32_t UpperOffset = 113;

constexpr std::array<std::int32_t, 24> TwoOctaves(const std::array<std::int32_t, 12>& lower,
                                                  std::int32_t offset) {
    std::array<std::int32_t, 24> all{};
    for (std::size_t i = 0; i < 12; ++i) {
        all[i] = lower[i];
        all[12 + i] = lower[i] + offset;
    }
    return all;
}
} // namespace KeyboardDetail

// Left and top edge of the marker box of each position 0-23.
inline constexpr std::array<std::int32_t, 24> KeyX =
    KeyboardDetail::TwoOctaves(KeyboardDetail::LowerX, KeyboardDetail::UpperOffset);
inline constexpr std::array<std::int32_t, 24> KeyY =
    KeyboardDetail::TwoOctaves(KeyboardDetail::LowerY, 0);

// Draws the whole two-octave keyboard on a picture of the given size and marks the tones of
// the chord with red discs. Nothing of an earlier drawing survives.
void DrawKeyboard(TCanvas& canvas, int width, int height, std::int32_t root,
                  std::int32_t chordType);

// The same for the current selection.
void DrawKeyboard(TCanvas& canvas, int width, int height);
