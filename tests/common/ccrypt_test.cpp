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
