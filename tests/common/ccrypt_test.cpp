// The character scrambler.
#include "common/ccrypt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CCrypt, EveryByteComesBackUnderEveryShift) {
    // Each byte value at several positions, so every position term meets every byte.
    std::string all;
    for (int round = 0; round < 8; ++round)
        for (int c = 0; c < 256; ++c) all += static_cast<char>(c + round);
    for (int shift = -12; shift <= 25; ++shift) {
        const std::string scrambled = vok::CCRYPT(all, shift);
        EXPECT_EQ(scrambled.size(), all.size());
        EXPECT_NE(scrambled, all) << shift;
        EXPECT_EQ(vok::CCRYPT(scrambled, shift), all) << shift;
    }
}

// Texts scrambled once must come back for good, so the constants (base 0xB7, period 7) may never
// change. The expected bytes are worked out by hand from base - code + shift - (position mod 7),
// the shift's sign flipping before each character: "V" (0x56) at position 1 under shift 3 gives
// 0xB7 - 0x56 - 3 - 1 = 0x5D.
TEST(CCrypt, KnownAnswers) {
    const struct {
        std::string text;
        int shift;
        std::string scrambled;
    } cases[] = {
        // clang-format off
        {"VOK2ZEM Kasse",   3, "\x5D\x69\x66\x84\x55\x6F\x67\x99\x67\x56\x3D\x42\x49"},
        {"VOK2ZEM Kasse",  13, "\x5D\x69\x66\x84\x55\x6F\x67\x99\x67\x56\x3D\x42\x49"},
        {"VOK2ZEM Kasse",  -4, "\x64\x62\x6D\x7D\x5C\x68\x6E\x92\x6E\x4F\x44\x3B\x50"},
        {std::string("\x00\xFF", 2), 0, "\xB6\xB6"},
        // clang-format on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vok::CCRYPT(c.text, c.shift), c.scrambled) << c.shift;
        EXPECT_EQ(vok::CCRYPT(c.scrambled, c.shift), c.text) << c.shift;
    }
}

TEST(CCrypt, ShiftsAndTheEmptyText) {
    const std::string text = "Kassenjournal März";
    EXPECT_EQ(vok::CCRYPT("", 5), "");
    EXPECT_EQ(vok::CCRYPT(text, 13), vok::CCRYPT(text, 3));
    EXPECT_EQ(vok::CCRYPT(text, 40), vok::CCRYPT(text, 0));
    EXPECT_NE(vok::CCRYPT(vok::CCRYPT(text, 3), 4), text);
    EXPECT_NE(vok::CCRYPT(text, -3), vok::CCRYPT(text, 3));
    // Equal characters come out differently along the text.
    const std::string same = vok::CCRYPT("aaaaaaaa", 0);
    EXPECT_NE(same[0], same[1]);
}

}  // namespace
