/*
 * Tests the text side of the runtime: TRANSFORM pictures, date text in both directions, BOM, EMPTY
 * for each Value kind, padding, trimming, STRTRAN and UPPER. Strings are handled as bytes
 * throughout, so PADR counts bytes and UPPER maps each byte on its own. The table-driven tests
 * print their input on failure, since the cases carry no names.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/value/runtime.h"

namespace plat {
namespace {

// Builds a one-byte string from an int code, so code-page bytes above 127 can be listed as
// numbers.
std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

// The cases show the picture rules. "@!" uppercases, and "@Z" blanks a value that rounds to zero,
// as 0.004 in 999.99 does. Each 9 is a digit place, and a comma shows only between digits. The
// sign takes a digit place, so -0.5 in 9.99 gives -.50. When the value does not fit, its digit
// places become asterisks while the point stays.
TEST(Transform, Pictures) {
    const Date d = Date::fromYmd(2024, 3, 7);
    struct Case {
        Value value;
        const char* picture;
        std::string want;
    } cases[] = {
        // upper case, including CP850 umlauts (ä ö ü -> Ä Ö Ü)
        {"c:\\daten m\x84rz", "@!", "C:\\DATEN M\x8ERZ"},
        {"\x84\x94\x81\xE1", "@!", "\x8E\x99\x9A\xE1"},
        {"ab  ", "@!", "AB  "},  // trailing blanks kept: the width is the field's
        // dates
        {d, "99.99.9999", "07.03.2024"},
        {Date(), "99.99.9999", "  .  .    "},
        {d, "", "07.03.2024"},
        // numbers with digit places
        {0, "@Z 999.99", "      "},
        {0, "@Z 99999", "     "},
        {0.004, "@Z 999.99", "      "},
        {12.5, "@Z 999.99", " 12.50"},
        {12.5, "999.99", " 12.50"},
        {0, "999.99", "  0.00"},
        {0.5, "999.99", "  0.50"},
        {-0.5, "9.99", "-.50"},
        {2.675, "9.99", "2.68"},
        {-5, "9999", "  -5"},
        {42, "99999", "   42"},
        {1234.5, "99999", " 1235"},
        {1234567, "9,999,999", "1,234,567"},
        {1234, "9,999,999", "    1,234"},
        {-1234, "9,999,999", "   -1,234"},
        // too wide: asterisks in the digit places
        {1234.5, "99.99", "**.**"},
        {-100, "999", "***"},
        {123456, "@Z 9999", "****"},
        // no picture
        {"as is ", "", "as is "},
        {42, "", "        42"},
        {2.5, "", "         2.50"},
        {0, "@Z", "          "},
        {true, "", "T"},
        {false, "", "F"},
        {Value(), "", ""},
        // text templates
        {"abcdef", "!!!", "ABC"},
        {"ab", "XXXX", "ab  "},
        {"1234", "99-99", "12-34"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TRANSFORM(c.value, c.picture), c.want) << "picture \"" << c.picture << "\"";
    }
}

// DTOC writes day.month.year with a zero-padded four-digit year, and DTOS writes year, month and
// day with no separators. An empty Date becomes blanks of the same length, with DTOC keeping its
// dots, and MONTH of an empty Date is 0.
TEST(Dates, TextForms) {
    const Date d = Date::fromYmd(2024, 2, 29);
    EXPECT_EQ(DTOC(d), "29.02.2024");
    EXPECT_EQ(DTOC(Date::fromYmd(5, 1, 9)), "09.01.0005");
    EXPECT_EQ(DTOC(Date()), "  .  .    ");
    EXPECT_EQ(DTOS(d), "20240229");
    EXPECT_EQ(DTOS(Date()), "        ");
    EXPECT_EQ(MONTH(d), 2);
    EXPECT_EQ(MONTH(Date()), 0);
}

// CTOD takes day, month and year split by dots or slashes, and allows one-digit parts and
// surrounding blanks. Invalid input gives an empty Date: a missing part, trailing text, an
// impossible day, year zero, or a part far too long.
TEST(Dates, CtodParsesDayMonthYear) {
    struct Case {
        const char* text;
        Date want;
    } cases[] = {
        {"29.02.2024", Date::fromYmd(2024, 2, 29)},
        {"1.2.2024", Date::fromYmd(2024, 2, 1)},
        {" 1. 2.2024 ", Date::fromYmd(2024, 2, 1)},
        {"01/02/2024", Date::fromYmd(2024, 2, 1)},
        {"31.12.99", Date::fromYmd(1999, 12, 31)},  // two-digit years: 1900-1999
        {"01.01.05", Date::fromYmd(1905, 1, 1)},
        {"  .  .    ", Date()},
        {"", Date()},
        {"29.02.2023", Date()},
        {"32.01.2024", Date()},
        {"01.13.2024", Date()},
        {"00.01.2024", Date()},
        {"01.01.0000", Date()},
        {"01.01", Date()},
        {"01.01.2024x", Date()},
        {"0101.2024", Date()},
        {"99999999999.1.2024", Date()},
    };
    for (const auto& c : cases) EXPECT_EQ(CTOD(c.text), c.want) << c.text;
    // The round trip holds because DTOC writes four-digit years, which CTOD takes as they are
    // instead of mapping them into 1900-1999.
    EXPECT_EQ(CTOD(DTOC(Date::fromYmd(2026, 7, 31))), Date::fromYmd(2026, 7, 31));
}

TEST(Dates, BomAndThePreviousMonth) {
    const Date today = Date::fromYmd(2024, 3, 15);
    EXPECT_EQ(BOM(today), Date::fromYmd(2024, 3, 1));
    // The default range of an evaluation: first and last day of the previous month.
    EXPECT_EQ(BOM(BOM(today).addDays(-1)), Date::fromYmd(2024, 2, 1));
    EXPECT_EQ(BOM(today).addDays(-1), Date::fromYmd(2024, 2, 29));
    EXPECT_EQ(BOM(BOM(Date::fromYmd(2024, 1, 10)).addDays(-1)), Date::fromYmd(2023, 12, 1));
    EXPECT_TRUE(BOM(Date()).empty());
}

// EMPTY is true for NIL, false, any zero including -0.0, text made only of whitespace, and an
// empty Date. Tabs and line breaks count as whitespace here, unlike in ALLTRIM.
TEST(Empty, EachKind) {
    struct Case {
        Value value;
        bool empty;
    } cases[] = {
        {Value(), true},
        {false, true},
        {true, false},
        {0, true},
        {0.0, true},
        {-0.0, true},
        {0.001, false},
        {"", true},
        {"   ", true},
        {" \t\r\n", true},
        {"  x ", false},
        {Date(), true},
        {Date::fromYmd(2024, 1, 1), false},
    };
    for (const auto& c : cases) EXPECT_EQ(EMPTY(c.value), c.empty) << c.value.typeLetter();
}

TEST(Strings, PadTrimReplace) {
    EXPECT_EQ(PADR("ab", 5), "ab   ");
    EXPECT_EQ(PADR("abcdef", 3), "abc");
    EXPECT_EQ(PADR("ab", 0), "");
    EXPECT_EQ(PADR("ab", -1), "");
    EXPECT_EQ(PADR("ab", 4, '*'), "ab**");
    EXPECT_EQ(PADR("\x84\x94", 3), "\x84\x94 ");  // bytes, not characters

    // TRIM gives the same result as RTRIM: only trailing blanks are removed.
    EXPECT_EQ(TRIM("  a b  "), "  a b");
    EXPECT_EQ(RTRIM("  a b  "), "  a b");
    EXPECT_EQ(LTRIM("  a b  "), "a b  ");
    EXPECT_EQ(ALLTRIM("  a b  "), "a b");
    EXPECT_EQ(ALLTRIM("     "), "");
    EXPECT_EQ(ALLTRIM(""), "");
    EXPECT_EQ(ALLTRIM("\ta\t"), "\ta\t");  // only blanks are trimmed

    // STRTRAN replaces occurrences from the left without overlap: in "aaa" the first two a become
    // b and the last one stays. An empty search text leaves the input unchanged, and inserted text
    // is not searched again.
    EXPECT_EQ(STRTRAN("TMP  1.D F", " ", "0"), "TMP001.D0F");
    EXPECT_EQ(STRTRAN("aaa", "aa", "b"), "ba");
    EXPECT_EQ(STRTRAN("abc", "b"), "ac");
    EXPECT_EQ(STRTRAN("abc", "", "x"), "abc");
    EXPECT_EQ(STRTRAN("a.b.c", ".", ".."), "a..b..c");
}

// Each listed lower byte must map to its partner and each upper byte must stay. Across all 256
// bytes, exactly the 26 ASCII lower-case letters and the 30 listed bytes may change.
TEST(Upper, Cp850Letters) {
    // Every lower-case letter of the code page with an upper-case partner in it.
    const int pairs[][2] = {
        {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
        {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
        {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
        {0x97, 0xEB}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0}, {0xA3, 0xE9},
        {0xA4, 0xA5}, {0xC6, 0xC7}, {0xD0, 0xD1}, {0xE4, 0xE5}, {0xE7, 0xE8}, {0xEC, 0xED},
    };
    std::string lower, upper;
    for (const auto& p : pairs) {
        lower += byte(p[0]);
        upper += byte(p[1]);
    }
    EXPECT_EQ(UPPER(lower), upper);
    EXPECT_EQ(UPPER(upper), upper);
    EXPECT_EQ(UPPER("abc xyz 09 {}"), "ABC XYZ 09 {}");
    // No upper-case form in the code page: ß, ÿ, dotless i, µ stay.
    EXPECT_EQ(UPPER("\xE1\x98\xD5\xE6"), "\xE1\x98\xD5\xE6");
    // Nothing else moves.
    int moved = 0;
    // Each byte is uppercased on its own, and moved grows by one for every byte that comes back
    // different.
    for (int b = 0; b < 256; ++b) moved += UPPER(byte(b)) != byte(b);
    EXPECT_EQ(moved, 26 + static_cast<int>(std::size(pairs)));
}

}  // namespace
}  // namespace plat
