/*
 * Tests STR, ROUND and formatFixed, which all turn doubles into fixed-point values or text.
 * Rounding is half away from zero on the decimal the literal shows, and a result too wide fills
 * its width with asterisks. A width or decimals of -1 selects a default. formatFixed reports
 * overflow as nullopt instead of asterisks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/value/runtime.h"

namespace plat {
namespace {

TEST(Str, RoundsHalfAwayFromZeroOnTheDecimalValue) {
    struct Case {
        double n;
        int width, dec;
        const char* want;
    } cases[] = {
        {0.945, 5, 2, " 0.95"},  // binary value lies just below .945
        {2.675, 5, 2, " 2.68"},    {1.005, 5, 2, " 1.01"}, {-0.005, 5, 2, "-0.01"},
        {-0.004, 5, 2, " 0.00"},  // rounds to zero: no sign
        {2.5, 3, 0, "  3"},        {-2.5, 3, 0, " -3"},    {0.4, 3, 0, "  0"},
        {9.995, 6, 2, " 10.00"},   {99.5, 3, 0, "100"},    {1234.5678, 10, 2, "   1234.57"},
        {0.1 + 0.2, 4, 2, "0.30"}, {1e-20, 4, 2, "0.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(STR(c.n, c.width, c.dec), c.want) << c.n << " " << c.width << "," << c.dec;
    }
}

// Overflow fills the whole width. -999 needs four places with its sign in a width of 3. 999.996 at
// two decimals rounds up to 1000.00, seven places in a width of 6. 1.50 is four places in a width
// of 3.
TEST(Str, TooWideGivesAsterisksOfTheWidth) {
    EXPECT_EQ(STR(12345, 4), "****");
    EXPECT_EQ(STR(-999, 3), "***");  // the sign needs a place too
    EXPECT_EQ(STR(999.996, 6, 2), "******");
    EXPECT_EQ(STR(1.5, 3, 2), "***");
    EXPECT_EQ(STR(std::numeric_limits<double>::infinity(), 5), "*****");
    EXPECT_EQ(STR(std::nan(""), 5), "*****");
}

// The expectations show the defaults: 10 places for the integer part, two decimals for a value
// that is not whole, and no decimals when only a width is given.
TEST(Str, DefaultsFollowTheRunTimeOptions) {
    struct Case {
        double n;
        int width, dec;
        const char* want;
    } cases[] = {
        {42, -1, -1, "        42"},  // integral: width 10, no decimals
        {-42, -1, -1, "       -42"},
        {2.5, -1, -1, "         2.50"},  // computed: 10 + point + 2 decimals
        {1.0 / 3.0, -1, -1, "         0.33"},
        {12345678901.0, -1, -1, "12345678901"},  // the default width grows instead of overflowing
        {7, -1, 3, "         7.000"},            // 10 places, point, 3 decimals
        {1.5, 10, -1, "         2"},             // a width alone means no decimals
        {3, 2, -1, " 3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(STR(c.n, c.width, c.dec), c.want) << c.n << " " << c.width << "," << c.dec;
    }
}

TEST(Round, MatchesTheTextRounding) {
    EXPECT_DOUBLE_EQ(ROUND(2.675, 2), 2.68);
    EXPECT_DOUBLE_EQ(ROUND(-2.675, 2), -2.68);
    EXPECT_DOUBLE_EQ(ROUND(1234.5, 0), 1235);
    // A negative decimal count acts like zero here: 1234.5 with -1 still gives 1235, not 1230.
    EXPECT_DOUBLE_EQ(ROUND(1234.5, -1), 1235);
    EXPECT_EQ(ROUND(-0.001, 2), 0.0);
    // EXPECT_EQ cannot tell -0.0 from 0.0, so the sign bit is checked. The result must be positive
    // zero, just as STR prints no sign for a value that rounds to zero.
    EXPECT_FALSE(std::signbit(ROUND(-0.001, 2)));
}

TEST(FormatFixed, ReportsOverflowInsteadOfAsterisks) {
    EXPECT_EQ(formatFixed(12.345, 10, 2), std::optional<std::string>("     12.35"));
    EXPECT_EQ(formatFixed(0, 6, 2), std::optional<std::string>("  0.00"));
    EXPECT_EQ(formatFixed(12345678.9, 10, 2), std::nullopt);
    // A width of 0 cannot hold even one digit, so the result is nullopt.
    EXPECT_EQ(formatFixed(1, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace plat
