// SPDX-License-Identifier: MIT
#include "chord/chord.h"
#include "keyboard/keyboard.h"
#include "support/png.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int W = KeyboardWidth;
constexpr int H = KeyboardHeight;
// Pixels are 0xAARRGGBB, and all four colours are fully opaque.
constexpr std::uint32_t Yellow = 0xFFFFFF00, White = 0xFFFFFFFF, Black = 0xFF000000,
                        Red = 0xFFFF0000;

// Left tops of the marker boxes, position 0-23, as the keyboard's layout gives them.
constexpr std::array<std::array<int, 2>, 24> Boxes{{
    {4, 70},   {12, 40},  {20, 70},  {28, 40},  {36, 70},  {52, 70},  {60, 40},  {68, 70},
    {76, 40},  {84, 70},  {92, 40},  {100, 70}, {117, 70}, {125, 40}, {133, 70}, {141, 40},
    {149, 70}, {165, 70}, {173, 40}, {181, 70}, {189, 40}, {197, 70}, {205, 40}, {213, 70},
}};

// The bare keyboard, pixel by pixel, from its geometry: 15 white keys 16 px apart from x = 2,
// outlined in black, and black keys 11 x 50 starting 10 px into white keys 0, 1, 3, 4, 5, ...
std::uint32_t BareKeyboard(int x, int y) {
    // The 15 keys take 240 columns, x 2 to 241, and 80 rows, y 2 to 81. Everything around them is
    // margin.
    if (x < 2 || x > 241 || y < 2 || y > 81)
        return Yellow;
    // Offsets 0 and 15 are a key's own outline. Neighbours therefore meet in two black columns: x
    // = 17 gives 15 and x = 18 gives 0.
    const int inKey = (x - 2) % 16;
    // White keys 2, 6, 9, 13 and 14 are left out: each E, each B and the top C have no black key
    // to their right. Key 12 gives x 204 to 214, the last black key.
    for (int left : {0, 1, 3, 4, 5, 7, 8, 10, 11, 12})
        if (y <= 51 && x >= 12 + 16 * left && x <= 22 + 16 * left)
            return Black;
    return inKey == 0 || inKey == 15 || y == 2 || y == 81 ? Black : White;
}

// The chord's positions, straight from the chord table.
std::vector<int> Positions(int root, int type) {
    // Built without ChordTones, so the drawing is checked against the table itself. Neither index
    // is checked, so both must be inside their tables.
    std::vector<int> positions{root};
    for (int k = 0; k < ChordTable[type].Count; ++k)
        positions.push_back(root + ChordTable[type].Intervals[k]);
    return positions;
}

// The fill colour is none of the four the tests expect, so an uncovered pixel fails its
// comparison. At scale 2 the picture has twice as many pixels each way.
TPicture NewPicture(double scale = 1) {
    TPicture picture(W, H, scale);
    // Anything the drawing fails to cover shows up.
    std::fill(picture.Pixels.begin(), picture.Pixels.end(), 0xFFFF00FF);
    return picture;
}

class Diagram : public ::testing::Test {
protected:
    // Draws into Picture; a failing test leaves it as a PNG beside the test's output.
    void Draw(int root, int type) {
        // The canvas lives for one call but Picture stays, so a second Draw in the same test
        // paints over the first.
        TCanvas canvas(Picture);
        DrawKeyboard(canvas, W, H, root, type);
    }

    void TearDown() override {
        if (!HasFailure())
            return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Gives, for example, Diagram.RedrawLeavesNoTrace.png in the working directory. Test names
        // differ within the suite, so failing tests do not overwrite each other's pictures.
        const std::string file = std::string(info->test_suite_name()) + "." + info->name() + ".png";
        SavePng(Picture, file);
        std::printf("picture saved as %s\n", file.c_str());
    }

    // Checks every pixel of a scale-1 picture: the bare keyboard outside the chord's marker
    // boxes, and inside each box a round red disc over the centre on the bare keyboard.
    void ExpectChord(const std::vector<int>& positions, const std::string& what) {
        // Indexed row first and initially all false. An empty position list therefore compares the
        // whole picture with the bare keyboard.
        std::array<std::array<bool, W>, H> inBox{};
        for (int p : positions) {
            const auto [bx, by] = Boxes[p];
            for (int y = by; y < by + 10; ++y)
                for (int x = bx; x < bx + 10; ++x)
                    inBox[y][x] = true;
            ExpectDisc(bx, by, what + ", position " + std::to_string(p));
        }
        // The increment comes last in the condition, so it runs for real mismatches only. All of
        // them are counted but just the first five are printed, which keeps a wholly wrong picture
        // from flooding the output.
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (!inBox[y][x] && Picture.Pixel(x, y) != BareKeyboard(x, y) && wrong++ < 5)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex
                                  << Picture.Pixel(x, y);
        EXPECT_EQ(wrong, 0) << what;
    }

    void ExpectDisc(int bx, int by, const std::string& what) {
        // A pixel in the box must be exactly red or exactly what the bare keyboard has there, so a
        // blended edge pixel fails.
        bool red[10][10];
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const std::uint32_t pixel = Picture.Pixel(bx + x, by + y);
                red[y][x] = pixel == Red;
                if (!red[y][x]) {
                    EXPECT_EQ(pixel, BareKeyboard(bx + x, by + y))
                        << what << " at " << x << "," << y;
                }
            }
        // A 10-pixel box has no middle pixel: its centre is the corner shared by rows and columns
        // 4 and 5.
        EXPECT_TRUE(red[4][4] && red[4][5] && red[5][4] && red[5][5]) << what << ": centre not red";
        // The disc must touch all four sides of its box. The mirror check below extends this from
        // row and column 4 to 5.
        EXPECT_TRUE(red[0][4] && red[9][4] && red[4][0] && red[4][9]) << what << ": disc too small";
        // Each pixel is compared with its mirror images top to bottom and left to right: (1, 2)
        // with (8, 2) and (1, 7).
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_TRUE(red[y][x] == red[9 - y][x] && red[y][x] == red[y][9 - x])
                    << what << ": disc not round at " << x << "," << y;
    }

    TPicture Picture = NewPicture();
};

TEST_F(Diagram, LandmarksOfTheKeyboard) {
    // C major's discs lie in rows 70 to 79, and no landmark does, so none can be hidden by a disc.
    Draw(0, 0);
    struct Landmark {
        const char* what;
        int x, y;
        std::uint32_t colour;
    };
    // Many entries sit in pairs on either side of an edge, such as rows 51 and 52 under C sharp,
    // so a shift of one pixel is caught.
    const Landmark landmarks[] = {
        {"left margin", 1, 40, Yellow},
        {"top margin", 40, 1, Yellow},
        {"right margin", 242, 40, Yellow},
        {"right margin, last column", 245, 40, Yellow},
        {"bottom margin", 40, 82, Yellow},
        {"bottom margin, last row", 40, 85, Yellow},
        {"top left corner of the keyboard", 2, 2, Black},
        {"right outline of the top C", 241, 60, Black},
        {"bottom outline", 100, 81, Black},
        {"right outline of the first C", 17, 60, Black},
        {"left outline of D, beside it", 18, 60, Black},
        {"inside D", 19, 60, White},
        {"C sharp, left edge", 12, 10, Black},
        {"C sharp, right edge", 22, 10, Black},
        {"C sharp, bottom row", 15, 51, Black},
        {"below C sharp", 15, 52, White},
        {"no black key after E", 45, 30, White},
        {"no black key after B", 109, 30, White},
        {"no black key after the top C", 237, 30, White},
        {"the last black key, A sharp above", 214, 30, Black},
    };
    for (const Landmark& l : landmarks)
        EXPECT_EQ(Picture.Pixel(l.x, l.y), l.colour) << l.what;
}

TEST_F(Diagram, EveryChordHasItsDiscsAndNothingElse) {
    for (int root = 0; root < RootCount; ++root)
        for (int type = 0; type < ChordTypeCount; ++type) {
            // Each chord is painted over the one before, so a disc left behind shows up as a wrong
            // pixel outside the new boxes.
            Draw(root, type);
            ExpectChord(Positions(root, type),
                        std::string(RootNames[root]) + " " + std::string(ChordTypeNames[type]));
            // Stopping here leaves the failing chord in Picture for TearDown to save.
            if (HasFailure())
                return;
        }
}

TEST_F(Diagram, DiscsOfBothOctavesSitWhereTheLayoutPutsThem) {
    // B maj7 reaches both octaves; the upper discs lie one pixel further right in their keys.
    Draw(11, 6);
    // Position 0 has its box at 4, two pixels into the key that starts at 2. Position 12 has it at
    // 117, three pixels into the key that starts at 114.
    ExpectChord({11, 15, 18, 22}, "B maj7");
    EXPECT_EQ(Picture.Pixel(104, 74), Red); // B, lower octave
    EXPECT_EQ(Picture.Pixel(145, 44), Red); // D sharp, upper octave
    EXPECT_EQ(Picture.Pixel(214, 44), Red); // A sharp: the disc ends at the key's right edge
    EXPECT_NE(Picture.Pixel(233, 75), Red); // the top C never carries a marker
}

TEST_F(Diagram, RedrawLeavesNoTrace) {
    Draw(11, 6);
    Draw(0, 0);
    ExpectChord({0, 4, 7}, "C major after B maj7");

    Draw(0, 0);
    // Picture already shows C major here. Drawing it again must change nothing, which would not
    // hold if edges were blended with what lies beneath.
    const TPicture once = Picture;
    Draw(0, 0);
    EXPECT_EQ(Picture, once);
}

TEST_F(Diagram, SelectionOutsideTheTablesShowsTheBareKeyboard) {
    for (auto [root, type] : {std::pair{-1, 0}, {0, -1}, {12, 0}, {0, 20}}) {
        Draw(root, type);
        ExpectChord({}, "selection " + std::to_string(root) + ", " + std::to_string(type));
    }
}

TEST_F(Diagram, CurrentSelectionIsDrawn) {
    // Diagram does not restore the selection, so this test does it itself. The checks in between
    // are non-fatal, so the restoring calls still run after a mismatch.
    const std::int32_t root = RootIndex, type = ChordIndex;
    SetRoot(2);
    SetChordType(5);
    TCanvas canvas(Picture);
    DrawKeyboard(canvas, W, H);
    ExpectChord({2, 5, 9, 12}, "D m7");
    SetRoot(root);
    SetChordType(type);
}

TEST_F(Diagram, DoubleResolutionKeepsTheLayoutSharp) {
    Picture = NewPicture(2);
    Draw(11, 6);
    // The loops below index by these sizes, so a wrong size has to end the test first.
    ASSERT_EQ(Picture.Width, 2 * W);
    ASSERT_EQ(Picture.Height, 2 * H);
    std::array<std::array<bool, W>, H> inBox{};
    for (int p : {11, 15, 18, 22}) {
        const auto [bx, by] = Boxes[p];
        for (int y = by; y < by + 10; ++y)
            for (int x = bx; x < bx + 10; ++x)
                inBox[y][x] = true;
        // At scale 2 a box is 20 pixels wide and its centre lies between pixels 9 and 10. For
        // position 11, with its box at (100, 70), this reads (209, 149).
        EXPECT_EQ(Picture.Pixel(2 * bx + 9, 2 * by + 9), Red) << "position " << p;
    }
    int wrong = 0;
    for (int y = 0; y < 2 * H; ++y)
        for (int x = 0; x < 2 * W; ++x) {
            const std::uint32_t pixel = Picture.Pixel(x, y);
            // Halving the coordinates maps each 2 x 2 block back to one layout pixel. Red may fall
            // anywhere in a box, since the finer disc edge need not follow layout pixels, but any
            // other pixel must match the bare keyboard exactly.
            const bool discAllowed = inBox[y / 2][x / 2] && pixel == Red;
            if (!discAllowed && pixel != BareKeyboard(x / 2, y / 2))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace
