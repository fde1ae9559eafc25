// The run's in-memory sums: the article key and the open-addressing table behind it.
#include "evaluation/sums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vok::ArticleKey;
using vok::Sums;

TEST(ArticleKey, PadsCutsAndComesBack) {
    struct Case {
        std::string given;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", std::string(13, ' ')},
        {"4711", "4711         "},
        {"4000000000001", "4000000000001"},
        {"40000000000019", "4000000000001"},  // the field holds 13
        {"- FOTOARB.II", "- FOTOARB.II "},    // 12: the blank of the 13th byte
        {std::string("A\0B", 3), std::string("A\0B", 3) + std::string(10, ' ')},
        {"\xE4\xF6\xFC\xDF", "\xE4\xF6\xFC\xDF         "},  // OEM bytes above 127
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArticleKey::of(c.given).text(), c.text) << c.given;
        EXPECT_EQ(ArticleKey::of(c.given), ArticleKey::of(c.text)) << c.given;
    }
    // Keys that differ in one byte only, in the first word, the second or the last byte.
    const ArticleKey base = ArticleKey::of("1234567890123");
    for (const char* other : {"0234567890123", "1234567800123", "1234567890124"}) {
        EXPECT_FALSE(base == ArticleKey::of(other)) << other;
    }
}

TEST(Sums, EmptyFindsNothing) {
    Sums sums;
    EXPECT_EQ(sums.size(), 0u);
    EXPECT_EQ(sums.find(ArticleKey::of("4711")), -1);
}

// Keys come back in the order they were added, also after the table grew several times, and
// keys that differ only in their last byte stay apart.
TEST(Sums, FindsEveryKeyAcrossGrowth) {
    Sums sums;
    std::vector<ArticleKey> keys;
    for (int i = 0; i < 5000; ++i) {
        // Neighbours share all but the 13th byte.
        const std::string k =
            "40000000" + std::to_string(1000 + i / 7) + static_cast<char>('A' + i % 7);
        keys.push_back(ArticleKey::of(k));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(sums.find(keys[i]), -1) << i;
        ASSERT_EQ(sums.add(keys[i]), static_cast<int>(i));
        sums.totals(i).anzal = static_cast<double>(i);
    }
    ASSERT_EQ(sums.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int at = sums.find(keys[i]);
        ASSERT_EQ(at, static_cast<int>(i));
        EXPECT_EQ(sums.totals(i).key, keys[i]);
        EXPECT_EQ(sums.totals(i).anzal, static_cast<double>(i));
    }
    EXPECT_EQ(sums.find(ArticleKey::of("400000000999Z")), -1);
}

// After clear() nothing is found, and the table fills again from index 0 with fresh records.
TEST(Sums, ClearForgetsEverything) {
    Sums sums;
    for (int i = 0; i < 3000; ++i) sums.add(ArticleKey::of(std::to_string(i)));
    sums.details(5).artbe = "alt";
    sums.totals(5).dirty = true;
    sums.clear();
    EXPECT_EQ(sums.size(), 0u);
    for (int i = 0; i < 3000; i += 97) EXPECT_EQ(sums.find(ArticleKey::of(std::to_string(i))), -1);
    EXPECT_EQ(sums.add(ArticleKey::of("5")), 0);
    EXPECT_EQ(sums.find(ArticleKey::of("5")), 0);
    EXPECT_TRUE(sums.details(0).artbe.empty());
    EXPECT_FALSE(sums.totals(0).dirty);
    EXPECT_EQ(sums.totals(0).recno, 0u);
}

}  // namespace
