// Perl's XBase::Index reads every index our engine writes: all keys in order, every record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "platform/table/fixtures/ntx_fixture.h"
#include "platform/table/ntx.h"
#include "platform/table/ntx_test_util.h"
#include "support/command_lines.h"

namespace {

using ntxtest::createFrom;
using ntxtest::Entries;
using ntxtest::pad;
using plat::table::NtxFile;
using plat::table::NtxSpec;

// Runs the NTX_PERL_DUMP script with the index path and the key type letter, and returns its
// output lines.
std::vector<std::string> perlDump(const std::filesystem::path& file, char type) {
    return testsupport::perlLines(NTX_PERL_DUMP, {file.string(), std::string(1, type)});
}

// Gives each entry as the hex of its key bytes, a space and the record number, the line form the
// dump is compared in for 'C' keys.
std::vector<std::string> asCharLines(const Entries& entries) {
    std::vector<std::string> out;
    for (const auto& [k, r] : entries)
        out.push_back(testsupport::hexBytes(k) + " " + std::to_string(r));
    return out;
}

TEST(NtxPerl, ReadsBuiltIndexes) {
    struct Case {
        const char* name;
        NtxSpec spec;
        Entries in;
    };
    std::mt19937 rng(5);
    // The "empty" case gets no entries, so it checks that an index with no keys dumps as no lines.
    Case cases[] = {{"chars", {"ARTNR", 'C', 12, 0, false}, {}},
                    {"dates", {"DTOS(DATUM)", 'C', 8, 0, false}, {}},
                    {"unique", {"AGRUP", 'C', 3, 0, true}, {}},
                    {"empty", {"ARTNR", 'C', 12, 0, false}, {}}};
    // 20000 records over 4000 key values give many duplicates, so the order within equal keys is
    // checked as well.
    for (std::uint32_t r = 1; r <= 20000; ++r)
        cases[0].in.emplace_back(pad(std::to_string(rng() % 4000), 12), r);
    // Dates have day 1..28, so every generated YYYYMMDD text is a real date.
    for (std::uint32_t r = 1; r <= 30000; ++r) {
        char d[16];
        std::snprintf(d, sizeof d, "2023%02u%02u", static_cast<unsigned>(1 + rng() % 12),
                      static_cast<unsigned>(1 + rng() % 28));
        cases[1].in.emplace_back(d, r);
    }
    // 500 records over 90 key values; a unique index keeps fewer entries, so the size check below
    // skips it.
    for (std::uint32_t r = 1; r <= 500; ++r)
        cases[2].in.emplace_back(pad(std::to_string(rng() % 90), 3), r);

    ntxtest::ScratchDir dir;
    for (const Case& c : cases) {
        const auto path = dir / (std::string(c.name) + ".ntx");
        auto f = createFrom(path, c.spec, c.in);
        ASSERT_TRUE(f);
        // Perl is compared with our own forward walk, not with c.in, so this holds for the unique
        // case too.
        const Entries ours = ntxtest::walkForward(*f);
        f.reset();
        if (!c.spec.unique) {
            EXPECT_EQ(ours.size(), c.in.size()) << c.name;
        }
        EXPECT_EQ(perlDump(path, 'C'), asCharLines(ours)) << c.name;
    }
}

TEST(NtxPerl, DecodesNumericKeys) {
    ntxtest::ScratchDir dir;
    const auto path = dir / "num.ntx";
    Entries in;
    std::vector<long long> cents;
    std::mt19937 rng(9);
    for (std::uint32_t r = 1; r <= 3000; ++r) {
        // Cents range from -1000000 to 1000000; for example -1234 is stored as -12.34 and dumped
        // as "-12.34".
        cents.push_back(static_cast<long long>(rng() % 2000001) - 1000000);
        in.emplace_back(
            plat::table::ntxNumericKey(static_cast<double>(cents.back()) / 100.0, 12, 2), r);
    }
    createFrom(path, {"PREIS", 'N', 12, 2, false}, in).reset();
    std::vector<std::pair<long long, std::uint32_t>> want;
    for (std::uint32_t r = 1; r <= cents.size(); ++r) want.emplace_back(cents[r - 1], r);
    // A stable sort keeps records with equal amounts in record order, which is the order the
    // expected lines take.
    std::stable_sort(want.begin(), want.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> lines;
    for (const auto& [c, r] : want) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f %u", static_cast<double>(c) / 100.0, r);
        lines.push_back(buf);
    }
    EXPECT_EQ(perlDump(path, 'N'), lines);
}

TEST(NtxPerl, ReadsIndexesChangedByInsertAndRemove) {
    ntxtest::ScratchDir dir;
    for (int keySize : {30, 8, 150}) {
        const auto path = dir / ("changed" + std::to_string(keySize) + ".ntx");
        std::multiset<std::pair<std::string, std::uint32_t>> model;
        std::mt19937 rng(static_cast<unsigned>(keySize));
        {
            auto f = createFrom(path, {"ARTNR", 'C', keySize, 0, false}, {});
            ASSERT_TRUE(f);
            for (std::uint32_t r = 1; r <= 3000; ++r) {
                const std::string k =
                    pad(std::to_string(rng() % 1000), static_cast<std::size_t>(keySize));
                f->insert(k, r);
                model.emplace(k, r);
            }
            std::vector<std::pair<std::string, std::uint32_t>> all(model.begin(), model.end());
            std::shuffle(all.begin(), all.end(), rng);
            // Removes 1200 of the 3000 entries in random order; model.find erases a single copy of
            // each pair.
            for (std::size_t i = 0; i < 1200; ++i) {
                ASSERT_TRUE(f->remove(all[i].first, all[i].second));
                model.erase(model.find(all[i]));
            }
            // The flush lets Perl read the file while f is still open.
            f->flush();
            EXPECT_EQ(perlDump(path, 'C'), asCharLines(Entries(model.begin(), model.end())))
                << keySize;
        }
    }
}

// The fixture writer and Perl agree on the layout too, so the fixtures are sound test input.
TEST(NtxPerl, ReadsFixtureFiles) {
    ntxtest::ScratchDir dir;
    std::vector<ntxfix::Entry> entries;
    Entries want;
    for (std::uint32_t r = 1; r <= 700; ++r) {
        // Keys r % 230 over 700 records: each value appears three times, and values 1 to 10 appear
        // four times.
        entries.push_back({pad(std::to_string(r % 230), 10), r});
        want.emplace_back(entries.back().key, r);
    }
    std::stable_sort(want.begin(), want.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ntxfix::Options opt;
    opt.keySize = 10;
    opt.maxItem = 4;
    opt.scatterSlots = true;
    ntxfix::writeNtx((dir / "fix.ntx").string(), opt, entries);
    EXPECT_EQ(perlDump(dir / "fix.ntx", 'C'), asCharLines(want));
}

}  // namespace
