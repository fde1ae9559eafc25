#include "common/strnull.h"

#include <gtest/gtest.h>

namespace vok {
namespace {

TEST(Strnull, ZeroFillsThePicture) {
    struct Case {
        double value;
        int len, dec;
        const char* want;
    } cases[] = {
        {3, 2, 0, "03"},          {12.5, 8, 2, "00012.50"},
        {0, 5, 2, "00000"},  // the zero value is blanked, point and all
        {0, 3, 0, "000"},         {0.004, 5, 2, "00000"},  // rounds to zero: blanked too
        {-5, 4, 0, "00-5"},  // the sign stays where the picture put it
        {7, 1, 0, "7"},           {2.675, 6, 2, "002.68"},
        {99.999, 6, 2, "100.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(STRNULL(c.value, c.len, c.dec), c.want)
            << c.value << " " << c.len << "," << c.dec;
    }
}

TEST(Strnull, TooWideGivesTheOverflowTextOfTheSameWidth) {
    EXPECT_EQ(STRNULL(123, 2), "**");
    EXPECT_EQ(STRNULL(123.4, 5, 2), "**.**");
    EXPECT_EQ(STRNULL(-10, 2), "**");
}

}  // namespace
}  // namespace vok
