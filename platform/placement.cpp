// SPDX-License-Identifier: MIT
#include "placement.h"

#include <algorithm>

namespace {
int Within(int start, int size, int areaStart, int areaSize) {
    // The far edge first, so that when the window is too large the near edge wins.
    start = std::min(start, areaStart + areaSize - size);
    return std::max(start, areaStart);
}
} // namespace

TPoint OnScreenPosition(int outerWidth, int outerHeight, TPoint designed, const TRect& area) {
    return {Within(designed.X, outerWidth, area.Left, area.Width),
            Within(designed.Y, outerHeight, area.Top, area.Height)};
}
