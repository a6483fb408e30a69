// SPDX-License-Identifier: MIT
#pragma once

// A form's layout at another size than its design's, for screens where the design's pixels
// would be too small to see or to touch.

#include "platform/placement.h"

#include <vector>

struct TBox {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    friend bool operator==(const TBox&, const TBox&) = default;
};

// The most whole device pixels per design pixel at which a design `designWidth` wide fits in
// `width` pixels of a screen with `ratio` device pixels to one of its own; at least 1.
int WholeScale(double width, double ratio, int designWidth);

// A control of the design and whether a finger must be able to hit it.
struct TDesignBox {
    TRect Bounds;
    bool Target = false;
};

// The controls' boxes with every length times `scale`, and each target at least `minimumHeight`
// tall. A control that grows pushes down whatever lies below it, so rows keep their order and
// never overlap; left, right and widths stay as scaled. The last box is the form's own.
std::vector<TBox> ScaledLayout(const std::vector<TDesignBox>& controls, int designWidth,
                               int designHeight, double scale, double minimumHeight);
