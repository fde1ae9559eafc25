/*
 * Exercises NtxFile, an index kept as a tree of 1024-byte pages, against files from the
 * independent ntxfix writer and against a multiset model. Each test makes a scratch directory and
 * builds an index, either with ntxfix::writeNtx or with createFrom. It then opens the file in a
 * chosen mode and walks, seeks, inserts or removes, comparing the results with sorted expected
 * entries. Other groups check the numeric key text, the header bytes, the removal of build
 * leftovers, readers and writers sharing one file, and that damaged bytes are reported as corrupt
 * with the file name. Small helpers read and patch little-endian fields directly in the file
 * image.
 */
#include "platform/table/ntx.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <thread>

#include "platform/error/error.h"
#include "platform/table/fixtures/ntx_fixture.h"
#include "platform/table/lock.h"
#include "platform/table/ntx_test_util.h"
#include "platform/table/ntximpl.h"

namespace {

using ntxtest::createFrom;
using ntxtest::Entries;
using ntxtest::pad;
using plat::table::NtxFile;
using plat::table::NtxSpec;
using testsupport::readFile;
using testsupport::writeFile;

// Builds a little-endian 32-bit value from the four bytes at `at`, taking the highest byte first:
// bytes 01 02 03 04 give 0x04030201. There is no bounds check, so `at + 3` must lie inside `b`.
std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// Orders entries by key, then by record number, which is the order a forward walk must produce;
// duplicates of a key come out in ascending record order. Taking `e` by value leaves the caller's
// list untouched.
Entries sorted(Entries e) {
    std::stable_sort(e.begin(), e.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return e;
}

// Converts the pairs one for one, in their given order, into the entry type the fixture writer
// takes.
std::vector<ntxfix::Entry> toFixture(const Entries& e) {
    std::vector<ntxfix::Entry> out;
    for (const auto& [k, r] : e) out.push_back({k, r});
    return out;
}

// ---- files written by the independent fixture writer
// ---------------------------------------------

struct FixtureCase {
    const char* name;
    // Header options handed to the fixture writer; the test later compares keySize, keyDec and
    // keyExpr with the spec the reader reports.
    ntxfix::Options opt;
    // Produces the entries for the case; the test sorts them before writing and comparing.
    std::function<Entries()> make;
};
// The case's name is the test's name in CTest.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

// Since gcd(37, 150) is 1, `(k * 37) % 150` hits every number 0..149 once, in scrambled order.
// Each key gets 1 to 3 copies by `k % 3`, so there are 50 * (1 + 2 + 3) = 300 entries. For
// example, k = 1 gives "K037" twice, with records 2 and 3.
Entries charKeysWithDuplicates() {
    Entries e;
    std::uint32_t rec = 1;
    for (int k = 0; k < 150; ++k) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "K%03d", (k * 37) % 150);
        for (int d = 0; d <= k % 3; ++d) e.emplace_back(pad(buf, 10), rec++);
    }
    return e;
}

// 5000 eight-digit year-month-day strings from a fixed seed. Only 3 * 12 * 28 = 1008 distinct
// values are possible, so most keys repeat many times.
Entries dtosKeys() {
    Entries e;
    std::mt19937 rng(7);
    for (std::uint32_t rec = 1; rec <= 5000; ++rec) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", 2021 + static_cast<int>(rng() % 3),
                      1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
        e.emplace_back(buf, rec);
    }
    return e;
}

// Draws 400 amounts in cents from -50000 to 50000 and renders them with the fixture's own encoder
// at width 10 and 2 decimals. Seed 11 and the draw order are replayed in
// NumericFixtureValuesSortByValue, so they must stay in step with it.
Entries numericKeys() {
    Entries e;
    std::mt19937 rng(11);
    for (std::uint32_t rec = 1; rec <= 400; ++rec) {
        const long long cents = static_cast<long long>(rng() % 100001) - 50000;
        e.emplace_back(ntxfix::numericKey(cents, 10, 2), rec);
    }
    return e;
}

// Defaults give signature 6, no decimals and no slot scattering; keyExpr and fill keep whatever
// ntxfix::Options sets.
ntxfix::Options fixtureOptions(int keySize, int maxItem, int keyDec = 0, std::uint16_t sig = 6,
                               bool scatter = false) {
    ntxfix::Options o;
    o.keySize = keySize;
    o.maxItem = maxItem;
    o.keyDec = keyDec;
    o.signature = sig;
    o.scatterSlots = scatter;
    return o;
}

class ForeignFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ForeignFixture, ReadsInOrderAndSeeks) {
    const FixtureCase& c = GetParam();
    ntxtest::ScratchDir dir;
    const auto path = dir / "FIX.NTX";
    // Sorted first so that the same list is both what the writer stores and what the forward walk
    // must return.
    const Entries expected = sorted(c.make());
    ntxfix::writeNtx(path.string(), c.opt, toFixture(expected));

    auto f = NtxFile::open(path, NtxFile::Mode::ReadOnly);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->spec().keySize, c.opt.keySize);
    EXPECT_EQ(f->spec().keyDec, c.opt.keyDec);
    EXPECT_EQ(f->spec().keyExpr, c.opt.keyExpr);
    EXPECT_EQ(f->keyCount(), expected.size());
    // The backward walk is reversed before comparing, so both directions must yield exactly the
    // same sequence.
    EXPECT_EQ(ntxtest::walkForward(*f), expected);
    Entries back = ntxtest::walkBackward(*f);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, expected);

    // Every distinct key: an exact seek lands on its first duplicate, with the right position.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Only the first copy of each key is sought, because a seek by key alone must land on the
        // lowest record among the duplicates.
        if (i > 0 && expected[i - 1].first == expected[i].first) continue;
        ASSERT_TRUE(f->seek(expected[i].first, false)) << i;
        EXPECT_EQ(f->recno(), expected[i].second);
        // keyNo is 1-based, so entry i reports i + 1; it is only checked on every 17th distinct
        // key.
        if (i % 17 == 0) {
            EXPECT_EQ(f->keyNo(), i + 1);
        }
    }
    // Exact entries, including later duplicates.
    for (std::size_t i = 0; i < expected.size(); i += 7) {
        // gotoEntry matches key and record together, so it also reaches later duplicates that a
        // key-only seek never lands on.
        ASSERT_TRUE(f->gotoEntry(expected[i].first, expected[i].second)) << i;
        EXPECT_EQ(f->recno(), expected[i].second);
        EXPECT_EQ(f->keyNo(), i + 1);
    }
    if (!expected.empty()) {
        // Past the last key: soft and exact both end at eof.
        const std::string beyond(static_cast<std::size_t>(c.opt.keySize), '\x7f');
        // A soft seek still returns false when nothing matches exactly; past the end it leaves the
        // cursor at eof with recno and keyNo both 0.
        EXPECT_FALSE(f->seek(beyond, true));
        EXPECT_TRUE(f->eof());
        EXPECT_EQ(f->recno(), 0u);
        EXPECT_EQ(f->keyNo(), 0u);
        // Before the first key: a soft seek lands on the first entry.
        EXPECT_FALSE(f->seek(std::string(1, '\x01'), true));
        EXPECT_EQ(f->recno(), expected.front().second);
        // A one-byte prefix finds the first key that starts with it.
        const std::string prefix = expected[expected.size() / 2].first.substr(0, 1);
        ASSERT_TRUE(f->seek(prefix, false));
        const auto first = std::find_if(expected.begin(), expected.end(), [&](const auto& e) {
            return e.first.compare(0, 1, prefix) == 0;
        });
        EXPECT_EQ(f->recno(), first->second);
    } else {
        // With no entries, goTop must report eof and bof together.
        f->goTop();
        EXPECT_TRUE(f->eof());
        EXPECT_TRUE(f->bof());
    }
}

// The cases vary the page shape: maxItem 4 spreads 300 entries over many pages, fill 3 leaves
// pages half used, signature 7 must also be read, and keyDec 2 must reach the spec. Empty and
// single-leaf files cover the smallest trees.
INSTANTIATE_TEST_SUITE_P(
    Ntx, ForeignFixture,
    ::testing::Values(FixtureCase{"CharDuplicatesThreeLevels", fixtureOptions(10, 4, 0, 6, true),
                                  charKeysWithDuplicates},
                      FixtureCase{"CharHalfFilledPages",
                                  [] {
                                      auto o = fixtureOptions(10, 6);
                                      // Pages are filled to 3 of a possible 6 items.
                                      o.fill = 3;
                                      return o;
                                  }(),
                                  charKeysWithDuplicates},
                      FixtureCase{"DtosFullPagesSignature7", fixtureOptions(8, 0, 0, 7), dtosKeys},
                      FixtureCase{"NumericNegativeAndPositive", fixtureOptions(10, 6, 2, 6, true),
                                  numericKeys},
                      FixtureCase{"SingleLeaf", fixtureOptions(10, 0),
                                  [] {
                                      // Record numbers run against key order, so the walk must
                                      // follow the keys, not the records.
                                      return Entries{{pad("A", 10), 2}, {pad("B", 10), 1}};
                                  }},
                      FixtureCase{"Empty", fixtureOptions(10, 0), [] { return Entries{}; }}));

// Checks that the fixture's numeric keys walk in ascending order of value and that the library's
// encoder gives the same text for each value.
TEST(Ntx, NumericFixtureValuesSortByValue) {
    ntxtest::ScratchDir dir;
    const Entries in = numericKeys();
    ntxfix::Options o = fixtureOptions(10, 6, 2);
    ntxfix::writeNtx((dir / "N.NTX").string(), o, toFixture(in));
    auto f = NtxFile::open(dir / "N.NTX", NtxFile::Mode::ReadOnly);
    ASSERT_TRUE(f);
    std::map<std::uint32_t, double> value;
    for (const auto& [k, r] : in) value[r] = 0;
    // Same seed and same draw sequence as numericKeys, so value[rec] is the amount that produced
    // that record's key.
    std::mt19937 rng(11);
    for (std::uint32_t rec = 1; rec <= 400; ++rec)
        value[rec] = static_cast<double>(static_cast<long long>(rng() % 100001) - 50000) / 100.0;
    // Lies below every amount, since the smallest is -500.00.
    double last = -1e9;
    for (const auto& [k, r] : ntxtest::walkForward(*f)) {
        EXPECT_LE(last, value[r]);
        last = value[r];
        EXPECT_EQ(k, plat::table::ntxNumericKey(value[r], 10, 2));
    }
}

// ---- numeric keys -------------------------------------------------------------------------------

TEST(Ntx, NumericKeyText) {
    struct Case {
        double value;
        int width, dec;
        const char* key;
    };
    // The cases cover rounding (0.945 becomes 0.95, 99.96 becomes 100.0 at one decimal, 2.5
    // becomes 3), a value too wide for its width that turns into asterisks, -0.001 rounding to the
    // plain zero form, and negative values in their own encoding.
    const Case cases[] = {
        {12.5, 8, 2, "00012.50"},          {-12.5, 8, 2, ",,,+*.',"}, {0, 5, 0, "00000"},
        {-0.001, 6, 2, "000.00"},          {0.945, 6, 2, "000.95"},   {-0.945, 6, 2, ",,,.#'"},
        {123456, 5, 0, "*****"},           {99.96, 5, 1, "100.0"},    {-5, 3, 0, ",,'"},
        {1e15, 16, 0, "1000000000000000"}, {2.5, 1, 0, "3"},          {-2.5, 2, 0, ",)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::table::ntxNumericKey(c.value, c.width, c.dec), c.key) << c.value;
}

// Negative and positive amounts from -1000.00 to 1000.00 in steps of 9.97 must sort as text in the
// same order as numbers; pairs whose values are not strictly ascending are skipped.
TEST(Ntx, NumericKeysSortLikeNumbers) {
    std::vector<double> values;
    for (long long cents = -100000; cents <= 100000; cents += 997)
        values.push_back(static_cast<double>(cents) / 100.0);
    values.push_back(0);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        const auto a = plat::table::ntxNumericKey(values[i], 10, 2);
        const auto b = plat::table::ntxNumericKey(values[i + 1], 10, 2);
        if (values[i] < values[i + 1]) {
            EXPECT_LT(a, b) << values[i] << " " << values[i + 1];
        }
    }
    // The double-based encoder of the library must give the same text as the fixture's
    // integer-cent encoder over the whole range.
    for (long long cents = -100000; cents <= 100000; cents += 313)
        EXPECT_EQ(plat::table::ntxNumericKey(static_cast<double>(cents) / 100.0, 10, 2),
                  ntxfix::numericKey(cents, 10, 2));
}

// ---- building -----------------------------------------------------------------------------------

TEST(Ntx, CreateSortsKeepsDuplicatesInRecordOrderAndWritesTheHeader) {
    // 20000 records over at most 3000 keys give heavy duplication; the index must keep the
    // duplicates sorted by record number.
    ntxtest::ScratchDir dir;
    Entries in;
    std::mt19937 rng(3);
    for (std::uint32_t r = 1; r <= 20000; ++r)
        in.emplace_back(pad(std::to_string(rng() % 3000), 12), r);
    // The last field is the unique flag; CreateUniqueEmptyAndOddKeys sets it to true.
    const NtxSpec spec{"ARTNR", 'C', 12, 0, false};
    {
        // The inner scope closes the created file before it is reopened read-only.
        auto f = createFrom(dir / "A.NTX", spec, in);
        ASSERT_TRUE(f);
        EXPECT_EQ(ntxtest::walkForward(*f), sorted(in));
        EXPECT_EQ(f->keyCount(), in.size());
    }
    auto f = NtxFile::open(dir / "A.NTX", NtxFile::Mode::ReadOnly);
    ASSERT_TRUE(f);
    EXPECT_EQ(ntxtest::walkForward(*f), sorted(in));

    const std::string bytes = readFile(dir / "A.NTX");
    // The file is a whole number of 1024-byte pages, counting the header page.
    ASSERT_EQ(bytes.size() % 1024, 0u);
    // Reads a little-endian 16-bit field.
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                     static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    EXPECT_EQ(u16(0), 6u);    // signature
    // Item size is the key size plus 8. The damage tests show each item holds a 4-byte child
    // offset first and the key from byte 8.
    EXPECT_EQ(u16(12), 20u);  // item size
    EXPECT_EQ(u16(14), 12u);  // key size
    EXPECT_EQ(u16(16), 0u);   // decimals
    // Each item also needs a 2-byte slot, so it costs 20 + 2 = 22 bytes. A page loses 2 bytes to
    // its item count, leaving 1022.
    EXPECT_EQ(u16(18), 44u);  // max items: 1022 / 22 - 1 = 45, made even
    // Half of the 44 maximum items.
    EXPECT_EQ(u16(20), 22u);  // half page
    // The key expression is stored from offset 22 and ends in a NUL.
    EXPECT_EQ(bytes.substr(22, 6), std::string("ARTNR\0", 6));
    // Byte 278 is the unique flag: 0 here, 1 for the unique index below.
    EXPECT_EQ(bytes[278], 0);
}

// A build killed half-way by an earlier version left "<index>.XXXXXX" beside the index; the
// next build removes such files once they are an hour old, and nothing a person named.
TEST(Ntx, CreateRemovesOldBuildLeftoversOnly) {
    ntxtest::ScratchDir dir;
    const std::string zeroHeader(2048, '\0');
    // Starts with bytes 06 00, the signature value checked in the header test, then filler.
    const std::string ntxHeader = std::string("\x06\x00", 2) + std::string(1022, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        bool old;
        bool removed;
    } cases[] = {
        {"Z.NTX.a8Kq2X", zeroHeader, true, true},   // killed before the header was written
        {"Z.NTX.Qw7rTz", ntxHeader, true, true},    // killed before the rename
        {"Z.NTX.Gh3kLm", "", true, true},           // killed right after it was made
        {"Z.NTX.Gh3kLn", ntxHeader, false, false},  // young: a build may be running
        {"Z.NTX.SICHER", ntxHeader, true, false},   // a copy somebody made
        {"Z.NTX.backup", ntxHeader, true, false},
        {"Z.NTX.Ab3Cd9", "Notiz", true, false},     // not what a build writes
        {"Z.NTX.Ab3Cd", zeroHeader, true, false},   // five characters
        {"Y.NTX.Ab3Cd9", zeroHeader, true, false},  // another index
    };
    // 61 minutes, just past the one-hour age limit.
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(61);
    for (const Case& c : cases) {
        // The temporary stream is closed at the end of the statement, before the write time is
        // changed.
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        // Of the old files, only the first three (six-character suffixes mixing letters and
        // digits, with contents a build could have written) are expected to go.
        if (c.old) std::filesystem::last_write_time(dir / c.name, hourAgo);
    }
    // Building Z.NTX is what triggers the cleanup; only files named after Z.NTX are candidates.
    ASSERT_TRUE(createFrom(dir / "Z.NTX", NtxSpec{"K", 'C', 4, 0, false}, {{"abcd", 1}}));
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
}

TEST(Ntx, CreateUniqueEmptyAndOddKeys) {
    ntxtest::ScratchDir dir;
    {
        // Records 1 and 2 are the first entries listed for keys B and A, and also the lowest
        // records for them.
        const Entries in = {{"B", 1}, {"A", 2}, {"B", 3}, {"A", 4}, {"C", 5}};
        auto f = createFrom(dir / "U.NTX", {"X", 'C', 1, 0, true}, in);
        ASSERT_TRUE(f);
        // The unique build keeps one entry per key, here the first one listed.
        EXPECT_EQ(ntxtest::walkForward(*f), (Entries{{"A", 2}, {"B", 1}, {"C", 5}}));
        f->insert("A", 9);  // a unique index ignores a key that is there
        EXPECT_EQ(f->keyCount(), 3u);
        // The unique flag byte in the header is set.
        EXPECT_EQ(readFile(dir / "U.NTX")[278], 1);
    }
    {
        // An empty index must still accept inserts afterwards.
        auto f = createFrom(dir / "E.NTX", {"X", 'C', 5, 0, false}, {});
        ASSERT_TRUE(f);
        EXPECT_EQ(f->keyCount(), 0u);
        f->goTop();
        EXPECT_TRUE(f->eof());
        EXPECT_FALSE(f->seek("A", true));
        f->insert("HELLO", 1);
        f->flush();
        // After the flush, the 3-byte prefix finds the 5-byte key.
        EXPECT_TRUE(f->seek("HEL", false));
    }
    {
        // Short keys are blank-padded, long ones cut to the key size.
        auto f = createFrom(dir / "P.NTX", {"X", 'C', 4, 0, false}, {{"AB", 1}, {"ABCDEFG", 2}});
        ASSERT_TRUE(f);
        EXPECT_EQ(ntxtest::walkForward(*f), (Entries{{"AB  ", 1}, {"ABCD", 2}}));
    }
}

// ---- changing an index --------------------------------------------------------------------------

struct Model {
    // A multiset of (key, record) pairs orders itself exactly as sorted() does, so list() is the
    // expected walk.
    std::multiset<std::pair<std::string, std::uint32_t>> set;
    Entries list() const { return {set.begin(), set.end()}; }
};

// Compares both walk directions and keyCount with the model. ASSERT here ends only this helper on
// failure, not the calling test.
void checkAgainst(NtxFile& f, const Model& m) {
    const Entries want = m.list();
    ASSERT_EQ(ntxtest::walkForward(f), want);
    Entries back = ntxtest::walkBackward(f);
    std::reverse(back.begin(), back.end());
    ASSERT_EQ(back, want);
    ASSERT_EQ(f.keyCount(), want.size());
}

class NtxChanges : public ::testing::TestWithParam<int> {};  // key size

TEST_P(NtxChanges, InsertAndRemoveKeepTheTreeValid) {
    const int keySize = GetParam();
    ntxtest::ScratchDir dir;
    const auto path = dir / "C.NTX";
    Model m;
    // Seeding by key size makes each instance repeatable.
    std::mt19937 rng(static_cast<unsigned>(keySize));
    // 500 possible keys over 1500 inserts give about three records per key.
    auto randomKey = [&] {
        return pad(std::to_string(rng() % 500), static_cast<std::size_t>(keySize));
    };
    {
        auto f = createFrom(path, {"K", 'C', keySize, 0, false}, {});
        ASSERT_TRUE(f);
        for (std::uint32_t r = 1; r <= 1500; ++r) {
            const std::string k = randomKey();
            f->insert(k, r);
            m.set.emplace(k, r);
            if (r % 500 == 0) checkAgainst(*f, m);
        }
        f->flush();
    }
    {
        // Removal needs a writable mode; the reopened file must match the model before anything
        // changes.
        auto f = NtxFile::open(path, NtxFile::Mode::Exclusive);
        ASSERT_TRUE(f);
        checkAgainst(*f, m);
        // Remove two thirds in random order, checking now and then.
        Entries all = m.list();
        // Removes in random order so that pages empty and merge in many different patterns.
        std::shuffle(all.begin(), all.end(), rng);
        for (std::size_t i = 0; i < all.size() * 2 / 3; ++i) {
            ASSERT_TRUE(f->remove(all[i].first, all[i].second)) << i;
            // erase(find) drops exactly one element; the pairs are distinct anyway, since record
            // numbers never repeat.
            m.set.erase(m.set.find(all[i]));
            if (i % 250 == 0) checkAgainst(*f, m);
        }
        // all[0] is already gone, so removing it again must fail without changing the tree.
        EXPECT_FALSE(f->remove(all[0].first, all[0].second));
        EXPECT_FALSE(f->remove(pad("nope", static_cast<std::size_t>(keySize)), 1));
        checkAgainst(*f, m);
        // Positions agree with the walk.
        std::uint32_t no = 0;
        // keyNo must count 1, 2, 3 and so on along a forward walk.
        for (f->goTop(); !f->eof(); f->skip(1)) ASSERT_EQ(f->keyNo(), ++no);
    }
    {
        auto f = NtxFile::open(path, NtxFile::Mode::ReadOnly);
        ASSERT_TRUE(f);
        checkAgainst(*f, m);
        // Removing everything leaves an empty, valid index.
    }
    {
        auto f = NtxFile::open(path, NtxFile::Mode::Exclusive);
        for (const auto& e : m.list()) ASSERT_TRUE(f->remove(e.first, e.second));
        f->flush();
        EXPECT_EQ(f->keyCount(), 0u);
        // Every page but the root is now on the list of empty pages, chained through their first
        // four bytes from the header.
        const std::string bytes = readFile(path);
        std::set<std::uint32_t> emptyPages;
        // Header offset 8 holds the first free page, and each free page's first 4 bytes hold the
        // next one; 0 ends the chain. Each link must be page-aligned, lie inside the file, and not
        // repeat, so a cycle fails.
        for (std::uint32_t at = le32(bytes, 8); at != 0; at = le32(bytes, at)) {
            ASSERT_TRUE(at % 1024 == 0 && at < bytes.size() && emptyPages.insert(at).second) << at;
        }
        // Every page is free except the header page and the root, hence size / 1024 - 2.
        EXPECT_EQ(emptyPages.size(), bytes.size() / 1024 - 2);
        // Header offset 4 holds the root page, which must never be on the free list.
        EXPECT_EQ(emptyPages.count(le32(bytes, 4)), 0u);
        // An insert into the emptied index must work; the reopened file must show only that entry.
        f->insert(pad("Z", static_cast<std::size_t>(keySize)), 7);
    }
    auto f = NtxFile::open(path, NtxFile::Mode::ReadOnly);
    EXPECT_EQ(ntxtest::walkForward(*f),
              (Entries{{pad("Z", static_cast<std::size_t>(keySize)), 7}}));
}

// 200-byte keys give two items a page and deep trees from few keys; 8 bytes is the date index.
INSTANTIATE_TEST_SUITE_P(Ntx, NtxChanges, ::testing::Values(200, 8, 30));

// The library's own rule for 10-byte keys would give 1022 / 20 - 1 = 50 items, but the fixture
// file says 4, and inserts must keep to the file's value.
TEST(Ntx, InsertIntoForeignFileHonoursItsPageSize) {
    ntxtest::ScratchDir dir;
    const auto path = dir / "F.NTX";
    Entries in = charKeysWithDuplicates();
    ntxfix::writeNtx(path.string(), fixtureOptions(10, 4, 0, 6, true), toFixture(in));
    std::uint32_t rec = 1000;
    {
        auto f = NtxFile::open(path, NtxFile::Mode::Exclusive);
        ASSERT_TRUE(f);
        for (int i = 0; i < 300; ++i) {
            // These keys lack leading zeros ("K7" instead of "K007"), so most sort between the
            // fixture keys; (i * 7919) % 160 also repeats values, adding duplicates.
            std::string k = std::to_string((i * 7919) % 160);
            k.insert(0, 1, 'K');
            k = pad(k, 10);
            f->insert(k, ++rec);
            in.emplace_back(k, rec);
        }
        // Removing the first fixture entry checks removal in a file written by the other writer.
        ASSERT_TRUE(f->remove(in[0].first, in[0].second));
        in.erase(in.begin());
    }
    auto f = NtxFile::open(path, NtxFile::Mode::ReadOnly);
    EXPECT_EQ(ntxtest::walkForward(*f), sorted(in));
    // Every page still holds at most the file's own maximum of 4 items.
    const std::string bytes = readFile(path);
    // The byte at each page start is the low byte of that page's item count.
    for (std::size_t off = 1024; off < bytes.size(); off += 1024)
        EXPECT_LE(static_cast<unsigned char>(bytes[off]), 4) << off;
}

TEST(Ntx, CursorEdges) {
    ntxtest::ScratchDir dir;
    auto f = createFrom(dir / "E.NTX", {"K", 'C', 1, 0, false},
                        {{"A", 1}, {"B", 2}, {"B", 3}, {"C", 4}});
    ASSERT_TRUE(f);
    f->goTop();
    // Stepping back from the first entry moves nothing and sets bof, but the cursor stays on
    // record 1.
    EXPECT_EQ(f->skip(-1), 0);
    EXPECT_TRUE(f->bof());
    EXPECT_EQ(f->recno(), 1u);
    EXPECT_EQ(f->skip(10), 3);  // stepping off the last entry onto eof is not an entry moved
    EXPECT_TRUE(f->eof());
    // At eof key() is empty.
    EXPECT_EQ(f->key(), "");
    EXPECT_EQ(f->skip(-1), -1);  // from eof back onto the last entry
    EXPECT_EQ(f->recno(), 4u);
    EXPECT_EQ(f->skip(-2), -2);
    EXPECT_EQ(f->recno(), 2u);
    // Two steps back from record 4 pass record 3 and land on the first B, the second entry.
    EXPECT_EQ(f->keyNo(), 2u);
    EXPECT_EQ(f->skip(0), 0);
    EXPECT_TRUE(f->seek("BX", false));  // a key longer than the key size is cut to it
    EXPECT_EQ(f->recno(), 2u);
    // A failed exact seek past the last key leaves eof.
    EXPECT_FALSE(f->seek("D", false));
    EXPECT_TRUE(f->eof());
    // B exists, but not with record 9, so gotoEntry fails and leaves eof.
    EXPECT_FALSE(f->gotoEntry("B", 9));
    EXPECT_TRUE(f->eof());
    EXPECT_TRUE(f->gotoEntry("B", 3));
    // The second B (record 3) is the third entry.
    EXPECT_EQ(f->keyNo(), 3u);
}

// ---- sharing ------------------------------------------------------------------------------------

// A browse pages down and up over and over: the steps of all its walks together pass the
// count of entries the file can hold, which is no cycle.
TEST(Ntx, PagingBackAndForthIsNoCycle) {
    ntxtest::ScratchDir dir;
    Entries in;
    // With 13-byte keys, 1022 / 23 - 1 = 43 (made even, 42) items a page, so 108 entries span
    // several pages and the skips cross page borders.
    for (std::uint32_t r = 1; r <= 108; ++r) in.emplace_back(pad(std::to_string(4000 + r), 13), r);
    auto f = createFrom(dir / "P.NTX", {"ARTNR", 'C', 13, 0, false}, in);
    ASSERT_TRUE(f);
    std::vector<std::string> errors;
    // Errors are collected and ignored instead of thrown, so the loop stops at the first report
    // and the list shows what was said.
    plat::ScopedErrorHandler record([&](const plat::ErrorInfo& e) {
        errors.push_back(e.description);
        return plat::ErrorAction::Ignore;
    });
    f->goTop();
    for (int round = 0; round < 80 && errors.empty(); ++round) {
        ASSERT_EQ(f->skip(17), 17);
        ASSERT_EQ(f->skip(-17), -17);
        ASSERT_EQ(f->skip(1), 1);
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
    // Each round moves a net +1, so 80 rounds from record 1 end on record 81.
    EXPECT_EQ(f->recno(), 81u);
}

TEST(Ntx, SharedReaderSeesChangesOfAnotherWriter) {
    ntxtest::ScratchDir dir;
    const auto path = dir / "S.NTX";
    Entries in;
    // Keys are even numbers padded to 8 bytes, so "3" is absent at first.
    for (std::uint32_t r = 1; r <= 3000; ++r) in.emplace_back(pad(std::to_string(r * 2), 8), r);
    // reset() closes the built file before the two shared handles open it.
    createFrom(path, {"K", 'C', 8, 0, false}, in).reset();
    auto reader = NtxFile::open(path, NtxFile::Mode::Shared);
    auto writer = NtxFile::open(path, NtxFile::Mode::Shared);
    ASSERT_TRUE(reader && writer);
    // The reader looks up "3" once before the change, so it has read the file in its old state.
    EXPECT_FALSE(reader->seek(pad("3", 8), false));
    EXPECT_EQ(reader->keyCount(), 3000u);
    for (std::uint32_t r = 0; r < 500; ++r)
        writer->insert(pad(std::to_string(r * 2 + 1), 8), 5000 + r);
    writer->flush();
    // After the writer's flush the reader finds the new key and the new count without reopening.
    EXPECT_TRUE(reader->seek(pad("3", 8), false));
    EXPECT_EQ(reader->recno(), 5001u);
    EXPECT_EQ(reader->keyCount(), 3500u);
    EXPECT_EQ(ntxtest::walkForward(*reader).size(), 3500u);

    // A reader standing on an entry keeps its place when the file changes under it.
    ASSERT_TRUE(reader->seek(pad("10", 8), false));
    EXPECT_EQ(reader->recno(), 5u);
    // The new duplicate sorts after record 5 by record number, and the removal of "1" keeps the
    // count at 3500.
    writer->insert(pad("10", 8), 9000);
    writer->remove(pad("1", 8), 5000);
    writer->flush();
    EXPECT_EQ(reader->keyCount(), 3500u);
    EXPECT_EQ(reader->recno(), 5u);
    EXPECT_EQ(reader->skip(1), 1);
    EXPECT_EQ(reader->recno(), 9000u);
}

// ---- damaged files ------------------------------------------------------------------------------

struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// Writes v as two little-endian bytes.
void put16(std::string& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
// Writes v as four little-endian bytes.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}
unsigned get16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}
// Offset of item i of the page at `page`.
std::size_t slot(const std::string& b, std::size_t page, int i) {
    // The slot table starts 2 bytes into the page, after the item count; each 16-bit slot holds an
    // item's offset within its page.
    return page + get16(b, page + 2 + 2 * static_cast<std::size_t>(i));
}

class NtxDamage : public ::testing::TestWithParam<Damage> {};

// Each case must be reported as kCorrupt, naming the file and with the German description text,
// either at open or during the walks and seeks.
TEST_P(NtxDamage, IsReportedWithTheFileName) {
    ntxtest::ScratchDir dir;
    const auto path = dir / "BAD.NTX";
    // Root at 1024 with children below it: maxItem 4 and 100 keys make three levels.
    Entries in;
    for (std::uint32_t r = 1; r <= 100; ++r) in.emplace_back(pad(std::to_string(1000 + r), 10), r);
    // The root is page 1024 because these tests patch it there directly.
    ntxfix::writeNtx(path.string(), fixtureOptions(10, 4), toFixture(in));
    std::string bytes = readFile(path);
    GetParam().apply(bytes);
    writeFile(path, bytes);

    bool reported = false;
    try {
        auto f = NtxFile::open(path, NtxFile::Mode::ReadOnly);
        ASSERT_TRUE(f);
        const Entries got = ntxtest::walkForward(*f);
        // The results are discarded; the calls only make the reader visit more pages, where damage
        // could show.
        f->keyCount();
        ntxtest::walkBackward(*f);
        for (const auto& e : in) f->seek(e.first, false);
        // Not reported: then it must have read nothing wrong.
        EXPECT_EQ(got, in);
    } catch (const plat::RuntimeError& e) {
        reported = true;
        EXPECT_EQ(e.info().genCode, plat::gencode::kCorrupt) << e.what();
        EXPECT_EQ(e.info().filename, path.string());
        EXPECT_NE(e.info().description.find("Indexdatei beschädigt"), std::string::npos);
    }
    EXPECT_TRUE(reported);
}

INSTANTIATE_TEST_SUITE_P(
    Ntx, NtxDamage,
    ::testing::Values(
        Damage{"BadSignature", [](std::string& b) { put16(b, 0, 9); }},
        Damage{"KeySizeZero", [](std::string& b) { put16(b, 14, 0); }},
        Damage{"KeySizeTooBig", [](std::string& b) { put16(b, 14, 300); put16(b, 12, 308); }},
        Damage{"ItemSizeMismatch", [](std::string& b) { put16(b, 12, 17); }},
        Damage{"MaxItemsTooMany", [](std::string& b) { put16(b, 18, 200); }},
        Damage{"RootNotOnPage", [](std::string& b) { put32(b, 4, 1000); }},
        Damage{"RootBeyondFile", [](std::string& b) { put32(b, 4, static_cast<std::uint32_t>(b.size())); }},
        Damage{"RootIsHeader", [](std::string& b) { put32(b, 4, 0); }},
        Damage{"CountBeyondMax", [](std::string& b) { put16(b, 1024, 5); }},
        Damage{"ItemOffsetOutsidePage", [](std::string& b) { put16(b, 1024 + 2, 1020); }},
        Damage{"TwoSlotsOneItem", [](std::string& b) { put16(b, 1024 + 4, get16(b, 1024 + 2)); }},
        Damage{"ChildBeyondFile", [](std::string& b) { put32(b, slot(b, 1024, 0), 1024u * 500); }},
        Damage{"ChildNotOnPage", [](std::string& b) { put32(b, slot(b, 1024, 1), 2050); }},
        Damage{"ChildIsItself", [](std::string& b) { put32(b, slot(b, 1024, 0), 1024); }},
        // One zero child among others would drop its subtree unseen.
        Damage{"InnerPageWithOneChildMissing", [](std::string& b) { put32(b, slot(b, 1024, 1), 0); }},
        Damage{"ChildIsAncestor",
               [](std::string& b) {
                   const std::size_t child = get16(b, slot(b, 1024, 0));  // offsets stay below 64 KiB here
                   put32(b, slot(b, child, 0), 1024);
               }},
        Damage{"KeysOutOfOrder", [](std::string& b) { b[slot(b, 1024, 0) + 8] = 'z'; }},
        Damage{"LeafKeyOutsideParentRange",
               [](std::string& b) {
                   // The last page is a leaf; its first key jumps far ahead of its neighbours.
                   const std::size_t leaf = b.size() - 1024;
                   // Ten '0' bytes sort before every real key ("1001" and up), so this leaf's
                   // first key falls below the range its parent allows.
                   for (int i = 0; i < 10; ++i) b[slot(b, leaf, 0) + 8 + static_cast<std::size_t>(i)] = '0';
               }},
        Damage{"Truncated", [](std::string& b) { b.resize(b.size() - 1024 - 100); }},
        Damage{"OnlyHalfAHeader", [](std::string& b) { b.resize(500); }}));

TEST(Ntx, IgnoredDamageGivesNoFileAndMissingFileIsAnOpenError) {
    ntxtest::ScratchDir dir;
    // 2048 bytes of 0x01 give signature 0x0101, not 6.
    writeFile(dir / "X.NTX", std::string(2048, '\x01'));
    {
        plat::ScopedErrorHandler ignore(
            [](const plat::ErrorInfo&) { return plat::ErrorAction::Ignore; });
        // Under an Ignore handler both damage and a missing file make open return nullptr instead
        // of throwing.
        EXPECT_EQ(NtxFile::open(dir / "X.NTX", NtxFile::Mode::ReadOnly), nullptr);
        EXPECT_EQ(NtxFile::open(dir / "NONE.NTX", NtxFile::Mode::ReadOnly), nullptr);
        {
            // Damage met while walking: the walk ends at eof instead.
            Entries in;
            for (std::uint32_t r = 1; r <= 100; ++r)
                in.emplace_back(pad(std::to_string(1000 + r), 10), r);
            ntxfix::writeNtx((dir / "D.NTX").string(), fixtureOptions(10, 4), toFixture(in));
            std::string bytes = readFile(dir / "D.NTX");
            // Page 2048 is one below the root; its first child now points 900 pages out, past the
            // end of the file.
            put32(bytes, slot(bytes, 2048, 0), 1024u * 900);
            writeFile(dir / "D.NTX", bytes);
            auto f = NtxFile::open(dir / "D.NTX", NtxFile::Mode::ReadOnly);
            ASSERT_TRUE(f);
            f->goTop();
            // The walk meets the bad child at once and stops at eof with no record.
            EXPECT_TRUE(f->eof());
            EXPECT_EQ(f->recno(), 0u);
        }
    }
    // Without a handler, a missing file throws an open error carrying the system's ENOENT.
    try {
        NtxFile::open(dir / "NONE.NTX", NtxFile::Mode::ReadOnly);
        FAIL();
    } catch (const plat::RuntimeError& e) {
        EXPECT_EQ(e.info().genCode, plat::gencode::kOpen);
        EXPECT_EQ(e.info().osCode, ENOENT);
    }
}

// A reader waits only while a writer of ours holds the change byte. An odd version is the back
// office's own count: read at once. Damage in a file at rest is reported at once; in a file
// written lately another program may be half-way through a change, so it is looked at again.
TEST(Ntx, AReaderWaitsOnlyForAWriterHalfWay) {
    const struct Case {
        const char* name;
        NtxFile::Mode mode;
        bool damaged;
        bool atRest;       // last written an hour ago, else just now
        bool writerHolds;  // a writer of ours holds the change byte until the reader waited
        bool waits;
    } cases[] = {
        {"odd version, at rest", NtxFile::Mode::ReadOnly, false, true, false, false},
        {"odd version, written just now", NtxFile::Mode::ReadOnly, false, false, false, false},
        {"odd version, shared", NtxFile::Mode::Shared, false, false, false, false},
        {"odd version, a writer of ours half-way", NtxFile::Mode::Shared, false, false, true, true},
        {"damaged, at rest", NtxFile::Mode::ReadOnly, true, true, false, false},
        {"damaged, written just now", NtxFile::Mode::Shared, true, false, false, true},
    };
    ntxtest::ScratchDir dir;
    Entries in;
    for (std::uint32_t r = 1; r <= 100; ++r) in.emplace_back(pad(std::to_string(1000 + r), 10), r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "ODD.NTX";
        ntxfix::writeNtx(path.string(), fixtureOptions(10, 4), toFixture(in));
        std::string bytes = readFile(path);
        // The 16-bit version field at offset 2 is set to the odd value 7.
        put16(bytes, 2, 7);
        // Puts 'z' as the first key byte of the root's first item, which breaks key order.
        if (c.damaged) bytes[slot(bytes, 1024, 0) + 8] = 'z';
        writeFile(path, bytes);
        // Backdating by an hour makes the file count as at rest.
        if (c.atRest)
            std::filesystem::last_write_time(
                path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        // pauses() counts reader waits; the case's `waits` flag is checked by comparing against
        // this value.
        const std::uint64_t before = plat::table::ntx::pauses();
        std::thread writer;
        if (c.writerHolds) {
            const int fd = ::open(path.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(plat::table::tryLockRange(fd, plat::table::ntx::kChangingByte, 1, true));
            // Ends its change (version even, lock gone) once the reader waited for it.
            writer = std::thread([fd, before] {
                const auto start = std::chrono::steady_clock::now();
                // Bounded at 30 seconds so that the test cannot hang if the reader never waits.
                while (plat::table::ntx::pauses() == before &&
                       std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
                    std::this_thread::yield();
                // Writes the even version 8 at offset 2, ending the change the reader waited for.
                const char even[2] = {8, 0};
                (void)!::pwrite(fd, even, 2, 2);
                ::close(fd);
            });
        }
        bool reported = false;
        try {
            auto f = NtxFile::open(path, c.mode);
            ASSERT_TRUE(f);
            EXPECT_EQ(ntxtest::walkForward(*f), in);
            EXPECT_TRUE(f->seek(pad("1050", 10), false));
        } catch (const plat::RuntimeError& e) {
            reported = true;
            EXPECT_EQ(e.info().genCode, plat::gencode::kCorrupt) << e.what();
        }
        if (writer.joinable()) writer.join();
        EXPECT_EQ(reported, c.damaged);
        // A wait is expected only when one of our writers holds the byte, or when damage is seen
        // in a file changed just now.
        EXPECT_EQ(plat::table::ntx::pauses() != before, c.waits);
    }
}

TEST(Ntx, ReadOnlyRefusesChanges) {
    ntxtest::ScratchDir dir;
    createFrom(dir / "R.NTX", {"K", 'C', 1, 0, false}, {{"A", 1}}).reset();
    auto f = NtxFile::open(dir / "R.NTX", NtxFile::Mode::ReadOnly);
    // A read-only handle throws on insert, and the entry count stays at 1.
    EXPECT_THROW(f->insert("B", 2), plat::RuntimeError);
    EXPECT_EQ(f->keyCount(), 1u);
}

}  // namespace
