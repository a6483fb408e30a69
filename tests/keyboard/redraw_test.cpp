// SPDX-License-Identifier: MIT
// A picture drawn again at another scale from the canvas calls it keeps, as the web page does
// when its pixel ratio changes, is the picture the desktop draws at that scale.
#include "chord/chord.h"
#include "keyboard/keyboard.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TPicture Drawn(int root, int type, double scale, std::vector<TCanvasStep>* kept = nullptr) {
    TPicture picture(KeyboardWidth, KeyboardHeight, scale);
    TCanvas canvas(picture);
    canvas.Kept = kept;
    DrawKeyboard(canvas, KeyboardWidth, KeyboardHeight, root, type);
    return picture;
}

struct RedrawCase {
    double From, To;
};

class Redraw : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(Redraw, MatchesTheDrawingAtTheNewScale) {
    const RedrawCase& c = GetParam();
    for (int root = 0; root < RootCount; ++root)
        for (int type = 0; type < ChordTypeCount; type += 3) {
            std::vector<TCanvasStep> kept;
            // Two chords drawn in turn, as the program does: only the last one must come back.
            Drawn((root + 5) % RootCount, (type + 7) % ChordTypeCount, c.From, &kept);
            Drawn(root, type, c.From, &kept);
            TPicture again(KeyboardWidth, KeyboardHeight, c.To);
            TCanvas canvas(again);
            canvas.Draw(kept);
            ASSERT_EQ(again, Drawn(root, type, c.To)) << root << " " << type;
        }
}

INSTANTIATE_TEST_SUITE_P(Scales, Redraw,
                         ::testing::Values(RedrawCase{1, 2}, RedrawCase{2, 1}, RedrawCase{1, 4},
                                           RedrawCase{3, 5}, RedrawCase{1.25, 3},
                                           RedrawCase{2.625, 4}));

TEST(Redraw, KeepsOnlyWhatAWholePictureCallLeavesShowing) {
    std::vector<TCanvasStep> kept;
    TPicture picture(KeyboardWidth, KeyboardHeight, 1);
    TCanvas canvas(picture);
    canvas.Kept = &kept;
    DrawKeyboard(canvas, KeyboardWidth, KeyboardHeight, 0, 0);
    const std::size_t once = kept.size();
    for (int i = 0; i < 1000; ++i)
        DrawKeyboard(canvas, KeyboardWidth, KeyboardHeight, i % RootCount, 0);
    EXPECT_EQ(kept.size(), once);
    EXPECT_EQ(kept.front().Right, KeyboardWidth);
}

TEST(Redraw, StopsKeepingADrawingThatNeverCoversTheWholePicture) {
    std::vector<TCanvasStep> kept;
    TPicture picture(KeyboardWidth, KeyboardHeight, 1);
    TCanvas canvas(picture);
    canvas.Kept = &kept;
    for (std::size_t i = 0; i <= TCanvas::MaxKeptSteps; ++i)
        canvas.Ellipse(0, 0, 10, 10);
    EXPECT_EQ(canvas.Kept, nullptr);
    EXPECT_TRUE(kept.empty());
}

} // namespace
