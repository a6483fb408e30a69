// SPDX-License-Identifier: MIT
// Where the window opens: the designed position where it fits, else just inside the screen.
#include "platform/placement.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct PlacementCase {
    const char* Name;
    int Width, Height;
    TRect Area;
    TPoint Expected;
};

// The window's designed position and its outer size with a usual frame, at 96 pixels per inch.
constexpr TPoint Designed{245, 183};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, LiesOnTheScreen) {
    const PlacementCase& c = GetParam();
    const TPoint placed = OnScreenPosition(c.Width, c.Height, Designed, c.Area);
    EXPECT_EQ(placed.X, c.Expected.X);
    EXPECT_EQ(placed.Y, c.Expected.Y);
    // Wherever it fits, it lies wholly inside the area.
    if (c.Width <= c.Area.Width) {
        EXPECT_LE(placed.X + c.Width, c.Area.Left + c.Area.Width);
    }
    if (c.Height <= c.Area.Height) {
        EXPECT_LE(placed.Y + c.Height, c.Area.Top + c.Area.Height);
    }
    EXPECT_GE(placed.X, c.Area.Left);
    EXPECT_GE(placed.Y, c.Area.Top);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(
        PlacementCase{"FitsOn640x480", 254, 163, {0, 0, 640, 480}, {245, 183}},
        PlacementCase{"FitsExactly", 254, 163, {0, 0, 499, 346}, {245, 183}},
        // 800 x 600 at scale 2 is 400 x 300 in the units windows are placed in.
        PlacementCase{"ScaledSmallScreen", 246, 136, {0, 0, 400, 300}, {154, 164}},
        PlacementCase{"OnePixelTooNarrow", 254, 163, {0, 0, 498, 600}, {244, 183}},
        PlacementCase{"TooLow", 254, 163, {0, 0, 1024, 300}, {245, 137}},
        PlacementCase{"PanelAtTheTopAndLeft", 254, 163, {300, 200, 500, 400}, {300, 200}},
        PlacementCase{"SecondScreenToTheRight", 254, 163, {1920, 0, 1280, 1024}, {1920, 183}},
        PlacementCase{"LargerThanTheArea", 254, 163, {0, 30, 200, 100}, {0, 30}},
        PlacementCase{"AreaLeftOfZero", 254, 163, {-1280, 0, 1280, 1024}, {-254, 183}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
