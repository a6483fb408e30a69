// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

// A picture of 32-bit pixels, 0xFFRRGGBB, row by row from the top left. Its size is in device
// pixels; Scale says how many device pixels one logical pixel spans, so a picture for a screen
// at twice the density is twice as wide and high.
struct TPicture {
    TPicture() = default;
    // A picture of the given logical size, white.
    TPicture(int logicalWidth, int logicalHeight, double scale);

    int Width = 0;
    int Height = 0;
    double Scale = 1.0;
    std::vector<std::uint32_t> Pixels;

    bool Empty() const { return Pixels.empty(); }
    std::uint32_t* Line(int y) { return Pixels.data() + static_cast<std::size_t>(y) * Width; }
    const std::uint32_t* Line(int y) const {
        return Pixels.data() + static_cast<std::size_t>(y) * Width;
    }
    std::uint32_t Pixel(int x, int y) const { return Line(y)[x]; }

    friend bool operator==(const TPicture&, const TPicture&) = default;
};
