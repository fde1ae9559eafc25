/*
 * Checks that Date converts between year-month-day and a day count whose zero is 1970-01-01, and
 * that it parses eight-digit DTOS text into a date or into an empty Date. Also checks that Value
 * reports one letter for each kind it holds.
 */
#include <gtest/gtest.h>

#include "platform/value/value.h"

namespace plat {
namespace {

TEST(Date, RoundTripsThroughDayNumbers) {
    struct Case {
        int y, m, d;
    } cases[] = {{1970, 1, 1}, {2000, 2, 29}, {1900, 3, 1}, {2026, 12, 31}, {1, 1, 1}, {9999, 12, 31}};
    for (const auto& c : cases) {
        const Date date = Date::fromYmd(c.y, c.m, c.d);
        EXPECT_EQ(date.year(), c.y);
        EXPECT_EQ(date.month(), c.m);
        EXPECT_EQ(date.day(), c.d);
    }
    EXPECT_EQ(Date::fromYmd(1970, 1, 1).dayNumber(), 0);
}

TEST(Date, DtosParsingRejectsBlanksAndImpossibleDates) {
    EXPECT_EQ(Date::fromDtos("20240229"), Date::fromYmd(2024, 2, 29));
    EXPECT_TRUE(Date::fromDtos("        ").empty());
    EXPECT_TRUE(Date::fromDtos("20230229").empty());
    EXPECT_TRUE(Date::fromDtos("2023011").empty());
    EXPECT_TRUE(Date().empty());
    // An empty Date orders before the earliest valid date, 0001-01-01.
    EXPECT_LT(Date(), Date::fromYmd(1, 1, 1));
}

TEST(Value, KindsAndTypeLetters) {
    EXPECT_EQ(Value().typeLetter(), 'U');
    EXPECT_EQ(Value(true).typeLetter(), 'L');
    EXPECT_EQ(Value(1.5).typeLetter(), 'N');
    EXPECT_EQ(Value("x").typeLetter(), 'C');
    EXPECT_EQ(Value(Date()).typeLetter(), 'D');
    EXPECT_EQ(Value("ab "), Value(std::string("ab ")));
    EXPECT_NE(Value("ab "), Value("ab"));
}

}  // namespace
}  // namespace plat
