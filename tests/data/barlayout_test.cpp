/*
 * Checks how a progress bar of small squares is laid out and captioned. Given the bar's size and a
 * value within a range, layoutBar yields the inner area, the filled width, the squares drawn under
 * that width and the strip to erase to its right. captionDue and the caption functions decide when
 * a caption is shown and what its text is.
 */
#include "data/barlayout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vok {
namespace {

// The table opening's bar: 290 x 16, inner 286 x 13, squares 6.5 wide on a pitch of 8.5.
constexpr int kW = 290;
constexpr int kH = 16;

TEST(BarLayout, SquaresOfAFullBar) {
    // The inner area is 290-4=286 by 16-3=13, and 286/6.5 gives 44 squares. Only 33 boxes are
    // drawn, though. Box k ends at 8.5+8.5k, and k=32 is the last where that end minus 2 (278.5)
    // stays below 286.
    const BarLayout l = layoutBar(kW, kH, 100, 0, 100);
    EXPECT_EQ(l.innerWidth, 286);
    EXPECT_EQ(l.innerHeight, 13);
    EXPECT_EQ(l.filled, 286);
    EXPECT_EQ(l.squares, 44);
    ASSERT_EQ(l.boxes.size(), 33u);
    EXPECT_EQ(l.boxes[0], (BarRect{2, 2, 8.5, 13}));
    EXPECT_EQ(l.boxes[1], (BarRect{10.5, 2, 17, 13}));
    // The last square is the last whose right edge less 2 lies left of the filled width.
    EXPECT_LT(l.boxes.back().x2 - 2, l.filled);
    // The erase strip starts one pixel right of the filled width (286+1).
    EXPECT_EQ(l.erase, (BarRect{287, 1, 286, 13}));
}

struct FillCase {
    const char* what;
    double drawn, minimum, maximum;
    double filled;
    std::size_t boxes;
};

// The case's text is the test's name in CTest.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.what; }

class BarFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(BarFill, WidthAndSquares) {
    const FillCase& c = GetParam();
    const BarLayout l = layoutBar(kW, kH, c.drawn, c.minimum, c.maximum);
    // For "half", 50 of 0..100 fills 143. The test 6.5+8.5k < 143 holds up to k=16, so 17 boxes
    // are drawn.
    EXPECT_DOUBLE_EQ(l.filled, c.filled);
    EXPECT_EQ(l.boxes.size(), c.boxes);
    // The erase strip follows the fill in every case, including an empty bar (x1 = 0+1).
    EXPECT_DOUBLE_EQ(l.erase.x1, c.filled + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, BarFill,
    ::testing::Values(FillCase{"empty", 0, 0, 100, 0, 0}, FillCase{"half", 50, 0, 100, 143, 17},
                      FillCase{"beyond the range stays full", 5000, 0, 100, 286, 33},
                      FillCase{"below the range stays empty", -20, 0, 100, 0, 0},
                      FillCase{"the minimum is not subtracted", 1999, 1, 2000, 286, 33},
                      FillCase{"a range of zero width draws nothing", 5, 5, 5, 0, 0}));

TEST(BarLayout, LeftoverWidthGoesBeforeTheFirstSquare) {
    // 326 inner pixels hold 50 squares of 6.5 with 1 pixel left over.
    const BarLayout l = layoutBar(330, 16, 1, 0, 1);
    EXPECT_EQ(l.squares, 50);
    ASSERT_FALSE(l.boxes.empty());
    EXPECT_DOUBLE_EQ(l.boxes[0].x1, 3);
}

TEST(BarLayout, TooSmallToDrawIsHarmless) {
    for (const auto& [w, h] : {std::pair{0, 0}, {290, 3}, {4, 16}, {-5, -5}}) {
        // Zero, negative, too short (height 3) and too narrow (width 4) bars all lay out with no
        // boxes and no failure.
        const BarLayout l = layoutBar(w, h, 50, 0, 100);
        EXPECT_TRUE(l.boxes.empty()) << w << "x" << h;
    }
    // A zero height gives no squares, even at full width.
    EXPECT_EQ(squaresAtCreate(290, 0), 0);
    EXPECT_EQ(squaresAtCreate(290, 16), 37);
}

TEST(BarCaptions, OnlyAtMultiplesOfEvery) {
    struct Case {
        double pos, every;
        bool due;
    };
    for (const Case& c :
         {Case{100, 100, true}, Case{200, 100, true}, Case{0, 100, true}, Case{150, 100, false},
          Case{99, 100, false}, Case{7, 1, true}, Case{5, 10, false}, Case{30, 10, true},
          Case{100, 0, false}, Case{100, -10, false}}) {
        // A caption is due only for a positive interval and a position that is an exact multiple
        // of it; 0 counts as a multiple.
        EXPECT_EQ(captionDue(c.pos, c.every), c.due) << c.pos << " every " << c.every;
    }
}

TEST(BarCaptions, Texts) {
    // The record number is right-aligned in a 9-wide field after the label, so 100 and 123456789
    // end in the same column.
    EXPECT_EQ(incrementCaption(100), "Daten-Satz Nr.:       100");
    EXPECT_EQ(incrementCaption(123456789), "Daten-Satz Nr.: 123456789");
    // 60 of 200 is shown as 30 %.
    EXPECT_EQ(stepsCaption("Satz:", 60, 200), "Satz:    2" + std::string(25, ' ') + "      30 %");
}

}  // namespace
}  // namespace vok
