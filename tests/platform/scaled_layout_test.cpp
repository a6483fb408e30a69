// SPDX-License-Identifier: MIT
// The form on a touch screen: whole device pixels to a design pixel, filling the width, and
// controls a finger can hit, in the design's arrangement.
#include "platform/scaled_layout.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct WholeScaleCase {
    const char* Name;
    double Width, Ratio;
    int Expected;
};

class Whole : public ::testing::TestWithParam<WholeScaleCase> {};

TEST_P(Whole, FitsTheWidth) {
    const WholeScaleCase& c = GetParam();
    EXPECT_EQ(WholeScale(c.Width, c.Ratio, 246), c.Expected);
}

// Widths are the viewport's less the page's margins of 16 pixels on each side.
INSTANTIATE_TEST_SUITE_P(
    Screens, Whole,
    ::testing::Values(
        WholeScaleCase{"Phone390At3", 358, 3, 4}, WholeScaleCase{"Phone412At2625", 380, 2.625, 4},
        WholeScaleCase{"Tablet820At2", 788, 2, 6}, WholeScaleCase{"Landscape844At3", 812, 3, 9},
        WholeScaleCase{"ExactlyTwice", 246, 2, 2}, WholeScaleCase{"ExactlyOnceAtAThird", 82, 3, 1},
        WholeScaleCase{"ExactlyFourAt2625", 246 * 4 / 2.625, 2.625, 4},
        WholeScaleCase{"ExactlySevenAt3", 246 * 7 / 3.0, 3, 7},
        WholeScaleCase{"TooNarrow", 100, 1, 1}, WholeScaleCase{"NoWidth", 0, 2, 1},
        WholeScaleCase{"NoRatio", 358, 0, 1},
        WholeScaleCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 3, 1},
        WholeScaleCase{"Huge", 1e12, 3, 64}),
    [](const auto& info) { return std::string(info.param.Name); });

// The window's design: the picture, the two lists side by side, the two buttons below them.
const std::vector<TDesignBox> Design{
    {{0, 0, 246, 86}, false},    {{0, 90, 116, 20}, true},  {{120, 90, 126, 20}, true},
    {{120, 110, 126, 26}, true}, {{0, 110, 116, 26}, true},
};

TEST(ScaledLayout, IsTheDesignAtScaleOneWithNoMinimum) {
    const std::vector<TBox> boxes = ScaledLayout(Design, 246, 136, 1, 0);
    ASSERT_EQ(boxes.size(), Design.size() + 1);
    for (std::size_t i = 0; i < Design.size(); ++i) {
        const TRect& r = Design[i].Bounds;
        EXPECT_EQ(boxes[i],
                  (TBox{double(r.Left), double(r.Top), double(r.Width), double(r.Height)}));
    }
    EXPECT_EQ(boxes.back(), (TBox{0, 0, 246, 136}));
}

TEST(ScaledLayout, GrowsTargetsToTheMinimumAndMovesTheRowsBelowDown) {
    const double s = 4.0 / 3; // a phone at ratio 3, 4 device pixels to a design pixel
    const std::vector<TBox> boxes = ScaledLayout(Design, 246, 136, s, 44);
    EXPECT_EQ(boxes[0], (TBox{0, 0, 246 * s, 86 * s}));
    EXPECT_EQ(boxes[1], (TBox{0, 90 * s, 116 * s, 44}));
    EXPECT_EQ(boxes[2], (TBox{120 * s, 90 * s, 126 * s, 44}));
    EXPECT_EQ(boxes[3], (TBox{120 * s, 90 * s + 44, 126 * s, 44}));
    EXPECT_EQ(boxes[4], (TBox{0, 90 * s + 44, 116 * s, 44}));
    EXPECT_EQ(boxes.back(), (TBox{0, 0, 246 * s, 90 * s + 88}));
}

TEST(ScaledLayout, KeepsTheOrderAndNeverOverlapsAtAnyScale) {
    for (double s = 0.25; s <= 6; s += 0.125) {
        const std::vector<TBox> boxes = ScaledLayout(Design, 246, 136, s, 44);
        const TBox& form = boxes.back();
        for (std::size_t i = 0; i < Design.size(); ++i) {
            const TBox& b = boxes[i];
            if (Design[i].Target) {
                EXPECT_GE(b.Height, 44) << s;
            }
            EXPECT_LE(b.Left + b.Width, form.Width + 1e-9) << s;
            EXPECT_LE(b.Top + b.Height, form.Height + 1e-9) << s;
            for (std::size_t j = 0; j < i; ++j) {
                const TBox& o = boxes[j];
                const bool apart =
                    b.Left >= o.Left + o.Width - 1e-9 || o.Left >= b.Left + b.Width - 1e-9 ||
                    b.Top >= o.Top + o.Height - 1e-9 || o.Top >= b.Top + b.Height - 1e-9;
                EXPECT_TRUE(apart) << s << ": " << i << " and " << j;
            }
        }
        // The lists below the picture, the buttons below the lists.
        EXPECT_GE(boxes[1].Top, boxes[0].Top + boxes[0].Height);
        EXPECT_GE(boxes[4].Top, boxes[1].Top + boxes[1].Height);
        EXPECT_GE(boxes[3].Top, boxes[2].Top + boxes[2].Height);
    }
}

} // namespace
