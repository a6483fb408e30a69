// SPDX-License-Identifier: MIT
#include "keyboard.h"

#include "chord/chord.h"

namespace {
// White keys after which a black key follows: none after E, B and the top C.
constexpr std::array<int, 10> BlackKeyAfter{0, 1, 3, 4, 5, 7, 8, 10, 11, 12};

void Marker(TCanvas& canvas, std::int32_t position) {
    const auto p = static_cast<std::size_t>(position);
    canvas.Ellipse(KeyX[p], KeyY[p], KeyX[p] + MarkerSize, KeyY[p] + MarkerSize);
}
} // namespace

void DrawKeyboard(TCanvas& canvas, int width, int height, std::int32_t root,
                  std::int32_t chordType) {
    canvas.Pen.Color = clYellow;
    canvas.Brush.Color = clYellow;
    // Covering the whole picture hides the last drawing and lets the canvas forget its kept steps,
    // so this must stay the first shape.
    canvas.Rectangle(0, 0, width, height);

    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clWhite;
    for (int i = 0; i < 15; ++i)
        canvas.Rectangle(2 + 16 * i, 2, 18 + 16 * i, 82);

    canvas.Brush.Color = clBlack;
    // Each black key overlaps two white ones, as 12 to 23 straddles the edge at 18, so these come
    // after them.
    for (int i : BlackKeyAfter)
        canvas.Rectangle(12 + 16 * i, 2, 23 + 16 * i, 52);

    // The discs come last to lie on top; pen and brush match, so no outline shows.
    canvas.Pen.Color = clRed;
    canvas.Brush.Color = clRed;
    for (std::int32_t position : ChordTones(root, chordType))
        Marker(canvas, position);
}

void DrawKeyboard(TCanvas& canvas, int width, int height) {
    DrawKeyboard(canvas, width, height, RootIndex, ChordIndex);
}
