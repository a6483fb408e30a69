// SPDX-License-Identifier: MIT
#include "canvas.h"

#include <algorithm>
#include <cmath>

TPicture::TPicture(int logicalWidth, int logicalHeight, double scale)
    : Width(static_cast<int>(std::lround(logicalWidth * scale))),
      Height(static_cast<int>(std::lround(logicalHeight * scale))), Scale(scale),
      Pixels(static_cast<std::size_t>(std::max(Width, 0)) *
                 static_cast<std::size_t>(std::max(Height, 0)),
             0xFFFFFFFFu) {}

int TCanvas::Device(int logical) const {
    // Edges are rounded, not widths, so boxes that share a logical edge still meet without a gap
    // at a fractional scale: at 1.5, edge 5 becomes 8 for both.
    return static_cast<int>(std::lround(logical * Picture.Scale));
}

void TCanvas::Fill(int x0, int y0, int x1, int y1, TColor color) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, Picture.Width);
    y1 = std::min(y1, Picture.Height);
    // Clipping can leave nothing, and callers also pass inverted boxes; both end here.
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::uint32_t pixel = 0xFF000000u | color;
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* line = Picture.Line(y);
        std::fill(line + x0, line + x1, pixel);
    }
}

void TCanvas::Keep(const TCanvasStep& step) {
    if (!Kept)
        return;
    // Compared in device pixels, after rounding. An ellipse never counts, since it leaves the
    // corners of its box uncovered.
    if (!step.Ellipse && Device(step.Left) <= 0 && Device(step.Top) <= 0 &&
        Device(step.Right) >= Picture.Width && Device(step.Bottom) >= Picture.Height)
        Kept->clear();
    // A list cut short would redraw a wrong picture, so it is emptied and keeping stops for good.
    if (Kept->size() >= MaxKeptSteps) {
        Kept->clear();
        Kept = nullptr;
        return;
    }
    Kept->push_back(step);
}

// With Kept set, the replayed calls are kept too, so the steps must not be that same list: it
// would change during the loop.
void TCanvas::Draw(const std::vector<TCanvasStep>& steps) {
    for (const TCanvasStep& step : steps) {
        Pen.Color = step.Pen;
        Brush.Color = step.Brush;
        if (step.Ellipse)
            Ellipse(step.Left, step.Top, step.Right, step.Bottom);
        else
            Rectangle(step.Left, step.Top, step.Right, step.Bottom);
    }
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    Keep({false, Pen.Color, Brush.Color, left, top, right, bottom});
    const int x0 = Device(left), y0 = Device(top), x1 = Device(right), y1 = Device(bottom);
    const int pen = std::max(1, Device(1));
    Fill(x0, y0, x1, y1, Pen.Color);
    // Painted over the pen's box, leaving a frame. A box no thicker than two pens has no inside
    // and stays all pen colour.
    Fill(x0 + pen, y0 + pen, x1 - pen, y1 - pen, Brush.Color);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    Keep({true, Pen.Color, Brush.Color, left, top, right, bottom});
    const int x0 = Device(left), y0 = Device(top), x1 = Device(right), y1 = Device(bottom);
    // An empty box would give a zero radius, by which span divides.
    if (x0 >= x1 || y0 >= y1)
        return;
    const int pen = std::max(1, Device(1));
    const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;

    // Half-width of the ellipse's row at pixel row y, measured at the row's centre; rows are
    // symmetric about the centre, so the disc comes out round rather than lopsided.
    auto span = [&](double rx, double ry, double y) {
        const double dy = (y + 0.5 - cy) / ry;
        return dy * dy >= 1.0 ? -1.0 : rx * std::sqrt(1.0 - dy * dy);
    };
    // Columns [from, to) whose centres lie within the half-width h of the centre.
    auto columns = [&](double h, int& from, int& to) {
        // A 10-pixel disc at x 4 has its centre at 9; its top row has half-width 2.18, so from is
        // 7 and to is 11: four pixels.
        from = static_cast<int>(std::ceil(cx - h - 0.5));
        to = static_cast<int>(std::floor(cx + h - 0.5)) + 1;
    };

    const double rx = (x1 - x0) / 2.0, ry = (y1 - y0) / 2.0;
    const double irx = rx - pen, iry = ry - pen;
    for (int y = y0; y < y1; ++y) {
        const double outer = span(rx, ry, y);
        if (outer < 0)
            continue;
        int from = 0, to = 0;
        columns(outer, from, to);
        Fill(from, y, to, y + 1, Pen.Color);
        // The inner ellipse is one pen smaller on each side. In that disc's top row it has no
        // span, so the row is all outline; a radius of zero or less never reaches the division.
        const double inner = irx > 0 && iry > 0 ? span(irx, iry, y) : -1.0;
        if (inner >= 0) {
            int innerFrom = 0, innerTo = 0;
            columns(inner, innerFrom, innerTo);
            Fill(innerFrom, y, innerTo, y + 1, Brush.Color);
        }
    }
}
