// SPDX-License-Identifier: MIT
#pragma once

#include "platform/picture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A colour as 0xRRGGBB.
using TColor = std::uint32_t;

inline constexpr TColor clYellow = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0xFF0000;

struct TPen {
    TColor Color = clBlack; // one pixel wide, solid
};

struct TBrush {
    TColor Color = clWhite; // solid
};

// One call of a canvas, kept so that a picture can be drawn again at another scale.
struct TCanvasStep {
    bool Ellipse = false;
    TColor Pen = clBlack;
    TColor Brush = clWhite;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TCanvasStep&, const TCanvasStep&) = default;
};

// Draws on a picture with exact pixels and no antialiasing. Coordinates are logical pixels;
// a box (l, t, r, b) covers l <= x < r and t <= y < b. On a picture with a scale above 1 every
// logical pixel becomes a block of device pixels, so shapes stay sharp.
class TCanvas {
public:
    explicit TCanvas(TPicture& picture) : Picture(picture) {}

    TPen Pen;
    TBrush Brush;

    // Outline of one logical pixel in the pen colour, inside filled with the brush colour.
    void Rectangle(int left, int top, int right, int bottom);
    // The ellipse inscribed in the box, outlined with the pen and filled with the brush.
    void Ellipse(int left, int top, int right, int bottom);

    // Where the calls that still show are kept, when set: a call that covers the whole picture
    // forgets those before it. A picture drawn over and over without such a call would keep
    // growing the list; past MaxKeptSteps the list is emptied and no longer kept.
    std::vector<TCanvasStep>* Kept = nullptr;
    static constexpr std::size_t MaxKeptSteps = 4096;
    // Draws the calls again, as they were made.
    void Draw(const std::vector<TCanvasStep>& steps);

private:
    void Keep(const TCanvasStep& step);
    // The device pixel coordinate of a logical one.
    int Device(int logical) const;
    void Fill(int x0, int y0, int x1, int y1, TColor color);

    TPicture& Picture;
};
