#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace plat {
namespace {

std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

TEST(Codepage, EveryOemByteRoundTripsThroughUnicode) {
    for (int b = 0; b < 256; ++b) {
        const char32_t u = oemToUnicode(static_cast<unsigned char>(b));
        EXPECT_EQ(unicodeToOem(u), b) << b;
        EXPECT_EQ(utf8ToOem(oemToUtf8(byte(b))), byte(b)) << b;
    }
    // Controls stay controls.
    EXPECT_EQ(oemToUnicode(0x0D), U'\r');
    EXPECT_EQ(oemToUnicode(0x7F), char32_t{0x7F});
}

TEST(Codepage, GermanLettersMapToUnicodeAndAnsi) {
    struct Case {
        int oem;
        char32_t unicode;
        int ansi;
        const char* utf8;
    } cases[] = {
        {0x84, U'ä', 0xE4, "ä"},      {0x94, U'ö', 0xF6, "ö"}, {0x81, U'ü', 0xFC, "ü"},
        {0x8E, U'Ä', 0xC4, "Ä"},      {0x99, U'Ö', 0xD6, "Ö"}, {0x9A, U'Ü', 0xDC, "Ü"},
        {0xE1, U'ß', 0xDF, "ß"},      {0x82, U'é', 0xE9, "é"}, {0x9F, U'ƒ', 0x83, "ƒ"},
        {0xFF, 0xA0, 0xA0, "\u00A0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oemToUnicode(static_cast<unsigned char>(c.oem)), c.unicode) << c.oem;
        EXPECT_EQ(oemToAnsi(byte(c.oem)), byte(c.ansi)) << c.oem;
        EXPECT_EQ(ansiToOem(byte(c.ansi)), byte(c.oem)) << c.oem;
        EXPECT_EQ(oemToUtf8(byte(c.oem)), c.utf8) << c.oem;
        EXPECT_EQ(utf8ToOem(c.utf8), byte(c.oem)) << c.oem;
    }
    EXPECT_EQ(oemToAnsi("M\x81ller Stra\xE1"
                        "e"),
              "M\xFCller Stra\xDF"
              "e");
}

TEST(Codepage, AnsiConversionKeepsOneBytePerByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(oemToAnsi(all).size(), 256u);
    EXPECT_EQ(ansiToOem(all).size(), 256u);
    // Every character both pages hold survives OEM -> ANSI -> OEM.
    for (int b = 0; b < 256; ++b) {
        if (unicodeToAnsi(oemToUnicode(static_cast<unsigned char>(b))) < 0) continue;
        EXPECT_EQ(ansiToOem(oemToAnsi(byte(b))), byte(b)) << b;
    }
}

TEST(Codepage, BestFitForCharactersTheOtherPageLacks) {
    struct Case {
        int from;
        char to;
    } oemToAnsiCases[] = {
        {0xC4, '-'}, {0xCD, '-'}, {0xB3, '|'}, {0xBA, '|'}, {0xDA, '+'}, {0xC5, '+'},
        {0xBC, '+'}, {0xB0, '#'}, {0xDB, '#'}, {0xFE, '#'}, {0xD5, 'i'}, {0xF2, '_'},
    };
    for (const auto& c : oemToAnsiCases) EXPECT_EQ(oemToAnsi(byte(c.from)), byte(c.to)) << c.from;
    Case ansiToOemCases[] = {
        {0x80, 'E'}, {0x84, '"'}, {0x93, '"'}, {0x92, '\''}, {0x96, '-'}, {0x8A, 'S'},
        {0x81, '?'}, {0x8D, '?'}, {0x8F, '?'}, {0x90, '?'},  {0x9D, '?'}, {0x9F, 'Y'},
    };
    for (const auto& c : ansiToOemCases) EXPECT_EQ(ansiToOem(byte(c.from)), byte(c.to)) << c.from;
    EXPECT_EQ(unicodeToOem(U'€'), -1);
    EXPECT_EQ(unicodeToAnsi(U'─'), -1);
}

TEST(Codepage, MalformedUtf8BecomesReplacement) {
    struct Case {
        std::string in;
        std::string want;
    } cases[] = {
        {"a\xFF"
         "b",
         "a?b"},          // a byte that never starts a sequence
        {"a\xC3", "a?"},  // cut off at the end
        {"\xC3"
         "b",
         "?b"},  // cut off by an ASCII byte
        {"\xE2\x82"
         "x",
         "?x"},                         // one broken sequence, one replacement
        {"\xC0\xAF", "??"},             // overlong form of '/'
        {"\xE0\x80\xAF", "?"},          // overlong in three bytes
        {"\xED\xA0\x80", "?"},          // a surrogate
        {"\xF4\x90\x80\x80", "?"},      // beyond U+10FFFF
        {"\x80\x80", "??"},             // stray continuation bytes
        {"\xE2\x82\xAC", "?"},          // valid, but CP850 has no Euro sign
        {"\xF0\x9F\x98\x80 x", "? x"},  // valid, outside the BMP
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToOem(c.in), c.want) << c.in;
    EXPECT_EQ(utf8ToOem("\xE2\x82\xAC", '_'), "_");
    EXPECT_EQ(utf8ToOem(""), "");
}

// A long path in lines a message box shows whole: after a "\\" late in the line where there is
// one, else where the line is full; characters count once, however many bytes they take.
TEST(Codepage, WrapsLongTextsForMessageBoxes) {
    struct Case {
        const char* in;
        std::size_t width;
        const char* want;
    } cases[] = {
        {"C:\\KURZ", 10, "C:\\KURZ"},
        {"C:\\AAAA\\BBBBBB", 10, "C:\\AAAA\\\nBBBBBB"},
        {"C:\\ZZZZZZZZZZZZ", 10, "C:\\ZZZZZZZ\nZZZZZ"},  // the "\\" lies in the first half
        {"\u65e5\u672c\u65e5\u672c\u65e5", 2, "\u65e5\u672c\n\u65e5\u672c\n\u65e5"},
        {"ab\ncd", 3, "ab\ncd"},
        {"", 3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapUtf8(c.in, c.width, '\\'), c.want) << c.in;
}

}  // namespace
}  // namespace plat
