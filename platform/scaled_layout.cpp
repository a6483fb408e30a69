// SPDX-License-Identifier: MIT
#include "scaled_layout.h"

#include <algorithm>
#include <cmath>

int WholeScale(double width, double ratio, int designWidth) {
    if (!(width > 0) || !(ratio > 0) || designWidth <= 0)
        return 1;
    // A width that fits exactly must not be lost to rounding.
    const double fits = std::floor(width * ratio / designWidth + 1e-9);
    return static_cast<int>(std::clamp(fits, 1.0, 64.0));
}

std::vector<TBox> ScaledLayout(const std::vector<TDesignBox>& controls, int designWidth,
                               int designHeight, double scale, double minimumHeight) {
    const std::size_t count = controls.size();
    // How far each control moves down, and how much taller it grows, in the new pixels.
    std::vector<double> shift(count, 0.0), growth(count, 0.0);
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return controls[a].Bounds.Top < controls[b].Bounds.Top;
    });
    std::vector<TBox> boxes(count + 1);
    double bottom = designHeight * scale;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = order[n];
        const TRect& r = controls[i].Bounds;
        for (std::size_t m = 0; m < n; ++m) {
            const std::size_t above = order[m];
            const TRect& a = controls[above].Bounds;
            if (a.Top + a.Height <= r.Top)
                shift[i] = std::max(shift[i], shift[above] + growth[above]);
        }
        const double height = r.Height * scale;
        const double wanted = controls[i].Target ? std::max(height, minimumHeight) : height;
        growth[i] = wanted - height;
        boxes[i] = {r.Left * scale, r.Top * scale + shift[i], r.Width * scale, wanted};
        // The design's margin below the control stays below it.
        bottom =
            std::max(bottom, boxes[i].Top + wanted + (designHeight - r.Top - r.Height) * scale);
    }
    boxes[count] = {0, 0, designWidth * scale, bottom};
    return boxes;
}
