// Work areas: positions, seeks, orders kept valid, export/import, areas and aliases.
#include "platform/table/workarea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

#include "platform/table/dbf_testutil.h"
#include "platform/table/ntx.h"
#include "platform/table/table.h"
#include "support/file_size_limit.h"

namespace plat::table {
namespace {

using testing::raised;
using testing::TempDir;

// Fills a new table with one C key field and a number, in the order given.
void makeTable(const std::filesystem::path& file, const std::vector<std::string>& keys) {
    DbfFile::create(file, {{"ARTNR", 'C', 4, 0}, {"N", 'N', 5, 0}, {"KDAT", 'D', 8, 0}});
    auto t = DbfFile::open(file, OpenMode::Exclusive);
    double n = 0;
    for (const auto& k : keys) {
        t->append();
        t->put(0, Value(k));
        t->put(1, Value(++n));
    }
}

std::string keyOf(WorkArea& w) {
    std::string k = w.fieldGet("ARTNR").text();
    while (!k.empty() && k.back() == ' ') k.pop_back();
    return k;
}

// The (record number) order a walk through the controlling order gives.
std::vector<std::uint32_t> walk(WorkArea& w) {
    std::vector<std::uint32_t> out;
    for (w.goTop(); !w.eof(); w.skip(1)) out.push_back(w.recno());
    return out;
}

// What the controlling order must hold: records sorted by (key, record number).
std::vector<std::uint32_t> expectedOrder(WorkArea& w) {
    std::vector<std::pair<std::string, std::uint32_t>> all;
    const int saved = w.order();
    w.setOrder(0);
    for (w.goTop(); !w.eof(); w.skip(1)) all.emplace_back(w.fieldGet("ARTNR").text(), w.recno());
    w.setOrder(saved);
    std::sort(all.begin(), all.end());
    std::vector<std::uint32_t> out;
    for (const auto& [k, r] : all) out.push_back(r);
    return out;
}

TEST(WorkArea, MovesInRecordOrderAsTheRuntimeDoes) {
    TempDir dir;
    makeTable(dir / "T.DBF", {"a", "b", "c"});
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "T.DBF", "", OpenMode::Shared));
    WorkArea& w = ws.current();
    EXPECT_EQ(w.alias(), "T");
    struct Step {
        const char* what;
        std::function<void()> op;
        std::uint32_t recno;
        bool eof, bof;
    };
    const std::vector<Step> steps = {
        {"top", [&] { w.goTop(); }, 1, false, false},
        {"skip 1", [&] { w.skip(1); }, 2, false, false},
        {"skip 5", [&] { w.skip(5); }, 4, true, false},
        {"skip at eof", [&] { w.skip(1); }, 4, true, false},
        {"back from eof", [&] { w.skip(-1); }, 3, false, false},
        {"back past first", [&] { w.skip(-7); }, 1, false, true},
        {"goto 2", [&] { w.goTo(2); }, 2, false, false},
        {"goto 0", [&] { w.goTo(0); }, 4, true, false},
        {"goto 9", [&] { w.goTo(9); }, 4, true, false},
        {"bottom", [&] { w.goBottom(); }, 3, false, false},
        {"skip 0", [&] { w.skip(0); }, 3, false, false},
    };
    for (const Step& s : steps) {
        s.op();
        EXPECT_EQ(w.recno(), s.recno) << s.what;
        EXPECT_EQ(w.eof(), s.eof) << s.what;
        EXPECT_EQ(w.bof(), s.bof) << s.what;
    }
    w.goTo(9);
    EXPECT_EQ(w.fieldGet("ARTNR"), Value("    "));  // blank at end of file
    EXPECT_EQ(w.fieldGet(2), Value(0.0));
    w.fieldPut("ARTNR", Value("zz"));  // goes nowhere
    EXPECT_EQ(w.lastRec(), 3u);
}

TEST(WorkArea, AnEmptyTableIsAtBothEnds) {
    TempDir dir;
    makeTable(dir / "E.DBF", {});
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "E.DBF", "E", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    for (auto op : std::vector<std::function<void()>>{[&] { w.goTop(); }, [&] { w.goBottom(); },
                                                      [&] { w.skip(-1); }, [&] { w.goTo(1); }}) {
        op();
        EXPECT_TRUE(w.eof());
        EXPECT_TRUE(w.bof());
        EXPECT_EQ(w.recno(), 1u);
    }
    EXPECT_EQ(w.skipper(5), 0);
    EXPECT_EQ(w.skipper(-5), 0);
    w.createIndex(dir / "E.NTX", "ARTNR");
    EXPECT_TRUE(w.eof());
    EXPECT_FALSE(w.seek(Value("a"), true));
    EXPECT_TRUE(w.eof());
    EXPECT_EQ(w.keyNo(), 0u);
}

// An index entry whose record the table no longer holds (the table was cut behind the index's
// back) is damage, named with that record, when a walk steps onto it.
TEST(WorkArea, AnIndexEntryWithoutItsRecordIsReportedOnTheWalk) {
    TempDir dir;
    makeTable(dir / "S.DBF", {"A1", "A2", "A3", "A4", "A5"});
    {
        Workspace ws;
        ASSERT_TRUE(ws.use(dir / "S.DBF", "S", OpenMode::Exclusive));
        ws.current().createIndex(dir / "S.NTX", "ARTNR");
    }
    std::string bytes = testing::readFile(dir / "S.DBF");
    const std::uint32_t three = 3;
    std::memcpy(bytes.data() + 4, &three, 4);  // the header now counts three records
    testing::writeFile(dir / "S.DBF", bytes);
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "S.DBF", "S", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    w.setIndex({dir / "S.NTX"});
    EXPECT_EQ(w.recno(), 1u);
    w.skip(1);
    w.skip(1);
    EXPECT_EQ(w.recno(), 3u);
    const ErrorInfo e = raised([&] { w.skip(1); });
    EXPECT_EQ(e.genCode, gencode::kCorrupt);
    EXPECT_NE(e.description.find("Datensatz 4"), std::string::npos) << e.description;
}

// The key the record's own fields give against the entry that led to it: a record changed
// behind its index's back is told on a walk and after a seek, never where no entry led to it.
TEST(WorkArea, EntryMatchesOnlyWhereTheIndexDescribesTheRecord) {
    TempDir dir;
    makeTable(dir / "S.DBF", {"A1", "A2", "A3"});
    {
        Workspace ws;
        ASSERT_TRUE(ws.use(dir / "S.DBF", "S", OpenMode::Exclusive));
        ws.current().createIndex(dir / "S.NTX", "ARTNR");
        ws.current().clearIndex();
        ws.current().goTo(2);
        ws.current().fieldPut(1, Value("Z2"));  // record order: the index is not told
    }
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "S.DBF", "S", OpenMode::Shared));
    WorkArea& w = ws.current();
    w.setIndex({dir / "S.NTX"});
    std::vector<bool> matches;
    for (; !w.eof(); w.skip(1)) matches.push_back(w.entryMatches());
    EXPECT_EQ(matches, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(w.entryMatches());  // end of file
    EXPECT_TRUE(w.seek(Value("A2")));
    EXPECT_FALSE(w.entryMatches());
    EXPECT_FALSE(w.seek(Value("Z2")));
    w.goTo(2);  // not reached through the order
    EXPECT_TRUE(w.entryMatches());
    w.setOrder(0);
    w.goTop();
    EXPECT_TRUE(w.entryMatches());
}

// An index whose key expression is not the one its file name stands for is refused at opening,
// however the expression is spelt.
TEST(WorkArea, AnIndexOnAnotherKeyThanExpectedIsRefused) {
    TempDir dir;
    DbfFile::create(dir / "J.DBF",
                    {{"DATUM", 'D', 8, 0}, {"LDATUM", 'D', 8, 0}, {"ARTNR", 'C', 13, 0}});
    {
        auto t = DbfFile::open(dir / "J.DBF", OpenMode::Exclusive);
        t->append();
        t->put(0, Value(Date::fromYmd(2026, 9, 1)));
        t->put(1, Value(Date::fromYmd(2026, 9, 2)));
        t->put(2, Value("4711"));
        t->flush();
    }
    struct Case {
        const char* key;       // as the file holds it
        const char* expected;  // as the opening knows it
        bool fits;
    };
    const std::vector<Case> cases = {
        {"DTOS(DATUM)", "DTOS(C1->DATUM)", true},
        {"dtos( datum )", "DTOS(C1->DATUM)", true},
        {"DTOS(X->DATUM)", "DTOS(C1->DATUM)", true},  // the back office's own alias
        {"(ARTNR)", "ARTNR", true},
        {"ARTNR", "DTOS(C1->DATUM)", false},
        {"DTOS(LDATUM)", "DTOS(C1->DATUM)", false},
        {"DTOS(DATUM)+ARTNR", "DTOS(C1->DATUM)", false},
        {"DTOS(DATUM)", "ARTNR", false},
        {"DTOS(DATUM)", "DTOS(NOFIELD)", false},  // an expected key the table cannot give
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + std::string(" / ") + c.expected);
        const std::filesystem::path index = dir / ("I" + std::to_string(++n) + ".NTX");
        {
            Workspace ws;
            ASSERT_TRUE(ws.use(dir / "J.DBF", "X", OpenMode::Exclusive));
            ws.current().createIndex(index, c.key);
        }
        Workspace ws;
        ASSERT_TRUE(ws.use(dir / "J.DBF", "C1", OpenMode::Shared));
        WorkArea& w = ws.current();
        const ErrorInfo e = raised([&] { w.setIndex({index}, c.expected); });
        if (c.fits) {
            EXPECT_EQ(e.genCode, -1) << e.description;
            EXPECT_EQ(w.orderCount(), 1);
        } else {
            EXPECT_EQ(e.genCode, gencode::kIndexMismatch);
            EXPECT_EQ(e.filename, index.string());
            EXPECT_EQ(w.orderCount(), 0);
        }
        // Without an expected key only the table decides.
        w.clearIndex();
        EXPECT_EQ(raised([&] { w.setIndex({index}); }).genCode, -1);
    }
}

TEST(WorkArea, SeeksInACharacterOrder) {
    TempDir dir;
    //                      1      2      3      4      5      6
    makeTable(dir / "S.DBF", {"AC1", "AB2", "AB1", "AB2", "B", "AB1"});
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "S.DBF", "S", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    std::vector<std::uint32_t> seen;
    w.createIndex(dir / "S.NTX", "ARTNR", [&](std::uint32_t r) { seen.push_back(r); });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(walk(w), (std::vector<std::uint32_t>{3, 6, 2, 4, 1, 5}));
    struct Case {
        const char* key;
        bool soft, found;
        std::uint32_t recno;  // 7 = end of file
    };
    const std::vector<Case> cases = {
        {"AB2", false, true, 2},  // the first of equal keys
        {"AB", false, true, 3},   // a prefix
        {"A", false, true, 3},      {"AB3", false, false, 7},
        {"AB3", true, false, 1},  // soft: the first key above
        {"AA", true, false, 3},     {"C", true, false, 7},
        {"AB2 ", false, true, 2},    // blanks are part of the key
        {"AB2  X", false, true, 2},  // longer than the key: cut
        {"", false, true, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.seek(Value(c.key), c.soft), c.found) << c.key;
        EXPECT_EQ(w.found(), c.found) << c.key;
        EXPECT_EQ(w.recno(), c.recno) << c.key;
        EXPECT_EQ(w.eof(), c.recno == 7) << c.key;
    }
    // From a found key, skipping walks on in key order, backwards too.
    w.seek(Value("AB2"));
    w.skip(1);
    EXPECT_EQ(w.recno(), 4u);
    w.skip(-4);
    EXPECT_EQ(w.recno(), 3u);
    EXPECT_TRUE(w.bof());
    w.goBottom();
    EXPECT_EQ(w.recno(), 5u);
    w.skip(1);
    EXPECT_TRUE(w.eof());
    w.skip(-2);
    EXPECT_EQ(w.recno(), 1u);
    EXPECT_EQ(raised([&] { w.seek(Value(1.0)); }).genCode, gencode::kArgument);
    // A goto, then a skip in index order, carries on from that record's place.
    w.goTo(2);
    w.skip(1);
    EXPECT_EQ(w.recno(), 4u);
    EXPECT_EQ(w.keyNo(), 4u);
    w.setOrder(0);
    EXPECT_EQ(w.keyNo(), 4u);
    EXPECT_EQ(raised([&] { w.seek(Value("A")); }).genCode, gencode::kArgument);
}

TEST(WorkArea, SeeksDatesAndNumbers) {
    TempDir dir;
    DbfFile::create(dir / "J.DBF", {{"KDAT", 'D', 8, 0}, {"MENGE", 'N', 6, 2}});
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "J.DBF", "F1", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    const std::vector<std::pair<Date, double>> rows = {
        {Date::fromYmd(2024, 3, 5), -1.5},   {Date(), 12},
        {Date::fromYmd(2024, 2, 29), 0},     {Date::fromYmd(2024, 3, 5), -20},
        {Date::fromYmd(2023, 12, 31), 3.25},
    };
    for (const auto& [d, n] : rows) {
        w.append();
        w.fieldPut(1, Value(d));
        w.fieldPut(2, Value(n));
    }
    w.createIndex(dir / "KDAT.NTX", "DTOS(F1->KDAT)");
    EXPECT_EQ(walk(w), (std::vector<std::uint32_t>{2, 5, 3, 1, 4}));  // the empty date first
    EXPECT_TRUE(w.seek(Value("20240305")));
    EXPECT_EQ(w.recno(), 1u);
    EXPECT_FALSE(w.seek(Value("20240301"), true));
    EXPECT_EQ(w.recno(), 1u);
    EXPECT_TRUE(w.seek(Value("202402")));
    EXPECT_EQ(w.recno(), 3u);

    w.createIndex(dir / "KD.NTX", "KDAT");  // a date key: seeks a date value
    EXPECT_TRUE(w.seek(Value(Date::fromYmd(2024, 2, 29))));
    EXPECT_EQ(w.recno(), 3u);

    w.createIndex(dir / "M.NTX", "MENGE");
    EXPECT_EQ(walk(w), (std::vector<std::uint32_t>{4, 1, 3, 5, 2}));
    EXPECT_TRUE(w.seek(Value(-1.5)));
    EXPECT_EQ(w.recno(), 1u);
    EXPECT_FALSE(w.seek(Value(1.0), true));
    EXPECT_EQ(w.recno(), 5u);
    EXPECT_EQ(raised([&] { w.seek(Value("1")); }).genCode, gencode::kArgument);
}

// The typed reads give what fieldGet gives, on every record, at end of file, after a change
// that is not yet written, and in a date order; a wrong type is an error, not a guess.
TEST(WorkArea, TypedReadsAgreeWithFieldGet) {
    TempDir dir;
    DbfFile::create(
        dir / "J.DBF",
        {{"KDAT", 'D', 8, 0}, {"ARTNR", 'C', 5, 0}, {"PREIS", 'N', 8, 2}, {"STINK", 'L', 1, 0}});
    {
        auto t = DbfFile::open(dir / "J.DBF", OpenMode::Exclusive);
        // flag, KDAT, ARTNR, PREIS, STINK
        for (const std::string r : {" 20240305AB      12.50T", " 20230230X       -1.5 y",
                                    " ABCDEFGH        nan  ?", "         Z         1e5F"}) {
            ASSERT_EQ(r.size(), 23u) << r;
            t->appendRaw(r);
        }
    }
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "J.DBF", "F1", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    const int kdat = w.fieldPos("kdat"), artnr = w.fieldPos("ARTNR"), preis = w.fieldPos("Preis"),
              stink = w.fieldPos("STINK");
    const std::vector<std::string> dtos = {"20240305", "        ", "        ", "        "};
    const std::vector<double> preise = {12.5, -1.5, 0, 0};
    for (w.goTop(); !w.eof(); w.skip(1)) {
        const std::size_t i = w.recno() - 1;
        EXPECT_EQ(w.fieldDate(kdat), w.fieldGet(kdat).date());
        EXPECT_EQ(w.fieldDtos(kdat), dtos[i]);
        EXPECT_EQ(w.fieldText(artnr), w.fieldGet(artnr).text());
        EXPECT_EQ(w.fieldNumber(preis), preise[i]);
        EXPECT_EQ(w.fieldNumber(preis), w.fieldGet(preis).number());
        EXPECT_EQ(w.fieldLogical(stink), w.fieldGet(stink).logical());
    }
    EXPECT_EQ(w.fieldNumber(preis), 0);
    EXPECT_EQ(w.fieldDtos(kdat), "        ");
    EXPECT_EQ(w.fieldText(artnr), "     ");
    EXPECT_FALSE(w.fieldLogical(stink));

    w.goTo(1);
    w.fieldPut(preis, Value(3.25));
    w.fieldPut(artnr, Value("NEU"));
    EXPECT_EQ(w.fieldNumber(preis), 3.25);
    EXPECT_EQ(w.fieldText(artnr), "NEU  ");

    EXPECT_EQ(raised([&] { w.fieldNumber(artnr); }).genCode, gencode::kArgument);
    EXPECT_EQ(raised([&] { w.fieldText(preis); }).genCode, gencode::kArgument);
    EXPECT_EQ(raised([&] { w.fieldDtos(0); }).genCode, gencode::kArgument);
    EXPECT_EQ(raised([&] { w.fieldLogical(5); }).genCode, gencode::kArgument);

    EXPECT_TRUE(w.orderKey().empty());  // record order
    w.createIndex(dir / "KDAT.NTX", "DTOS(KDAT)");
    w.goTop();
    std::vector<std::string> keys;
    for (; !w.eof(); w.skip(1)) {
        EXPECT_EQ(w.orderKey(), w.fieldDtos(kdat));
        keys.emplace_back(w.orderKey());
    }
    EXPECT_EQ(keys.back(), "20240305");
    EXPECT_TRUE(w.orderKey().empty());
    w.goTo(1);  // not yet on the order's cursor
    EXPECT_EQ(w.orderKey(), "20240305");
}

// A date field's DTOS text is its bytes exactly when they make a valid date: month ends, leap
// years (1900 is none, 2000 is one), year 0, month 0 and 13, and bytes next to the digits.
TEST(WorkArea, DtosReadsOnlyValidDates) {
    TempDir dir;
    DbfFile::create(dir / "D.DBF", {{"KDAT", 'D', 8, 0}});
    std::vector<std::string> texts;
    for (const char* year : {"1900", "2000", "2023", "2024", "0000", "9999"})
        for (int month = 0; month <= 13; ++month)
            for (int day = 0; day <= 32; ++day) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%s%02d%02d", year, month, day);
                texts.push_back(buf);
            }
    for (const char c : {'/', ':', ' ', '\x8f', '\xb0', 'O'})
        for (std::size_t at = 0; at < 8; ++at) {
            std::string t = "20240229";
            t[at] = c;
            texts.push_back(t);
        }
    {
        auto t = DbfFile::open(dir / "D.DBF", OpenMode::Exclusive);
        for (const std::string& text : texts) t->appendRaw(" " + text);
    }
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "D.DBF", "F1", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    for (w.goTop(); !w.eof(); w.skip(1)) {
        const std::string& text = texts[w.recno() - 1];
        const bool valid = !Date::fromDtos(text).empty();
        EXPECT_EQ(w.fieldDtos(1), valid ? text : std::string(8, ' ')) << text;
    }
}

// A number is rounded once, one way: the text FIELDPUT stores and the key DBSEEK builds from
// the same value always agree, so a seek finds what was stored (0.03 * 11 * 0.5 is
// 0.16499999999999998, stored as "0.17").
TEST(WorkArea, StoredTextAndSeekKeyRoundAlike) {
    TempDir dir;
    DbfFile::create(dir / "P.DBF", {{"PREIS", 'N', 10, 2}});
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "P.DBF", "P", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    std::vector<double> values = {0.03 * 11 * 0.5, 1.005, 2.675, -0.125, 1.115, 0.285};
    std::mt19937 rng(5);
    for (int i = 0; i < 3000; ++i) {
        // Near a half cent, reached by arithmetic as the run does it.
        const double cents = static_cast<double>(rng() % 200000) - 100000;
        const double price = (cents + 0.5) / 100;
        values.push_back(price);
        values.push_back(price * 3 / 3);
        values.push_back(static_cast<double>(rng() % 1000) / 100 *
                         (static_cast<double>(rng() % 7) + 1) * 0.5);
    }
    for (const double v : values) {
        w.append();
        w.fieldPut(1, Value(v));
    }
    w.createIndex(dir / "P.NTX", "PREIS");
    int misses = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        w.goTo(static_cast<std::uint32_t>(i + 1));
        const double back = w.fieldNumber(1);
        if (ntxNumericKey(v, 10, 2) != ntxNumericKey(back, 10, 2) || !w.seek(Value(v)) ||
            w.fieldNumber(1) != back) {
            if (++misses <= 5) ADD_FAILURE() << "value " << v << " stored as " << back;
        }
    }
    EXPECT_EQ(misses, 0);
}

TEST(WorkArea, OwnOrdersFollowAppendsAndReplacements) {
    TempDir dir;
    makeTable(dir / "ZEMART.DBF", {});
    std::mt19937 rng(7);
    Workspace ws;
    ws.select(15);
    ASSERT_TRUE(ws.use(dir / "ZEMART.DBF", "ART", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    w.createIndex(dir / "ZEMART.NTX", "(ART->ARTNR)");
    // The run's pattern: seek, append when missing, update the record.
    for (int i = 0; i < 400; ++i) {
        const std::string key = std::to_string(rng() % 150);
        if (!w.seek(Value(key + std::string(4 - key.size(), ' ')))) {
            w.append();
            w.fieldPut("ARTNR", Value(key));
        }
        w.fieldPut("N", Value(w.fieldGet("N").number() + 1));
    }
    // Replacements of the key field, deletions, and an append never touched afterwards.
    for (std::uint32_t r = 1; r <= w.lastRec(); r += 7) {
        w.goTo(r);
        w.fieldPut("ARTNR", Value("x" + std::to_string(rng() % 50)));
        if (r % 3 == 0) w.deleteRecord();
    }
    w.append();
    EXPECT_EQ(walk(w), expectedOrder(w));
    EXPECT_TRUE(w.seek(Value("x")));
    const std::uint32_t count = w.lastRec();
    ws.closeAll();

    // On disk after close: a valid index holding every record once.
    auto ntx = NtxFile::open(dir / "ZEMART.NTX", NtxFile::Mode::ReadOnly);
    EXPECT_EQ(ntx->keyCount(), count);
    ntx.reset();
    ws.select(15);
    ASSERT_TRUE(ws.use(dir / "ZEMART.DBF", "ART", OpenMode::Exclusive));
    ws.current().setIndex({dir / "ZEMART.NTX"});
    EXPECT_EQ(walk(ws.current()), expectedOrder(ws.current()));
    // Deleted records stay visible.
    ws.current().goTo(15);
    EXPECT_TRUE(ws.current().deleted());
    EXPECT_EQ(walk(ws.current()).size(), count);
}

TEST(WorkArea, PackAndZapRebuildTheOrders) {
    TempDir dir;
    makeTable(dir / "P.DBF", {"d", "a", "c", "b", "e"});
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "P.DBF", "P", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    w.createIndex(dir / "P.NTX", "ARTNR");
    w.seek(Value("c"));
    w.deleteRecord();
    w.seek(Value("a"));
    w.deleteRecord();
    w.pack();
    EXPECT_EQ(w.lastRec(), 3u);
    std::vector<std::string> keys;
    for (w.goTop(); !w.eof(); w.skip(1)) keys.push_back(keyOf(w));
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "d", "e"}));
    w.zap();
    EXPECT_TRUE(w.eof());
    EXPECT_EQ(w.lastRec(), 0u);
    w.append();
    w.fieldPut("ARTNR", Value("q"));
    w.commit();
    auto ntx = NtxFile::open(dir / "P.NTX", NtxFile::Mode::ReadOnly);
    EXPECT_EQ(ntx->keyCount(), 1u);
}

// The disk is full when pack builds the orders anew: whether the user ignores the failed build or
// ends the call, the order is left without a file, and every later call on it is an error naming
// the file, never a crash; the next rebuild with room builds it again.
TEST(WorkArea, AnOrderWhoseFileCannotBeBuiltAnewIsAnErrorOnEveryCall) {
    struct Call {
        const char* name;
        std::function<void(WorkArea&)> run;
        int genCode;  // -1: no error
        const char* op;
    };
    const std::vector<Call> calls = {
        {"goTop", [](WorkArea& w) { w.goTop(); }, gencode::kCreate, "DBGOTOP"},
        {"goBottom", [](WorkArea& w) { w.goBottom(); }, gencode::kCreate, "DBGOBOTTOM"},
        {"seek", [](WorkArea& w) { w.seek(Value("c")); }, gencode::kCreate, "DBSEEK"},
        {"skip from a record",
         [](WorkArea& w) {
             w.goTo(1);
             w.skip(1);
         },
         gencode::kCreate, "DBSKIP"},
        {"skip back from the end",
         [](WorkArea& w) {
             w.goTo(99);
             w.skip(-1);
         },
         gencode::kCreate, "DBSKIP"},
        {"keyNo",
         [](WorkArea& w) {
             w.goTo(1);
             w.keyNo();
         },
         gencode::kCreate, "DBSKIP"},  // it finds the record in the order first
        {"append",
         [](WorkArea& w) {
             w.append();
             w.fieldPut("ARTNR", Value("f"));
             w.commit();
         },
         gencode::kCreate, "DBCOMMIT"},
        {"zap, the disk still full", [](WorkArea& w) { w.zap(); }, gencode::kCreate, "ORDCREATE"},
        {"pack, the disk still full", [](WorkArea& w) { w.pack(); }, gencode::kCreate, "ORDCREATE"},
        {"indexKey", [](WorkArea& w) { EXPECT_EQ(w.indexKey(), "ARTNR"); }, -1, ""},
        {"indexFile", [](WorkArea& w) { EXPECT_EQ(w.indexFile().filename(), "P.NTX"); }, -1, ""},
        {"close", [](WorkArea& w) { w.close(); }, -1, ""},
    };
    for (const bool ignore : {true, false}) {
        for (const Call& c : calls) {
            SCOPED_TRACE(std::string(c.name) + (ignore ? ", build ignored" : ", build ended"));
            TempDir dir;
            makeTable(dir / "P.DBF", {"d", "a", "c", "b", "e"});
            Workspace ws;
            ASSERT_TRUE(ws.use(dir / "P.DBF", "P", OpenMode::Exclusive));
            WorkArea& w = ws.current();
            w.createIndex(dir / "P.NTX", "ARTNR");
            w.seek(Value("a"));
            w.deleteRecord();
            std::optional<testsupport::FileSizeLimit> disk(1000);  // the table fits, no index
            {
                const ScopedErrorHandler answer([&](const ErrorInfo& e) {
                    if (!ignore) throw RuntimeError(e);
                    return ErrorAction::Ignore;
                });
                EXPECT_NE(raised([&] { w.pack(); }).genCode, -1);
            }
            ASSERT_EQ(w.lastRec(), 4u);
            const ErrorInfo e = raised([&] { c.run(w); });
            EXPECT_EQ(e.genCode, c.genCode) << e.description;
            if (c.genCode != -1) {
                EXPECT_EQ(e.operation, c.op);
                EXPECT_EQ(e.filename, (dir / "P.NTX").string());
            }
            if (!w.used()) continue;
            disk.reset();
            w.zap();
            w.append();
            w.fieldPut("ARTNR", Value("q"));
            w.commit();
            EXPECT_TRUE(w.seek(Value("q")));
            EXPECT_EQ(w.keyNo(), 1u);
        }
    }
}

TEST(WorkArea, SkipperNeverLeavesTheTable) {
    TempDir dir;
    makeTable(dir / "K.DBF", {"c", "a", "b"});
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "K.DBF", "K", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    w.createIndex(dir / "K.NTX", "ARTNR");  // order: 2 3 1
    struct Case {
        std::uint32_t from;
        std::int64_t n, moved;
        std::uint32_t to;
    };
    for (const Case& c : std::vector<Case>{{2, 1, 1, 3},
                                           {2, 5, 2, 1},
                                           {1, 1, 0, 1},
                                           {1, -1, -1, 3},
                                           {3, -5, -1, 2},
                                           {2, -1, 0, 2},
                                           {3, 0, 0, 3}}) {
        w.goTo(c.from);
        EXPECT_EQ(w.skipper(c.n), c.moved) << c.from << " " << c.n;
        EXPECT_EQ(w.recno(), c.to) << c.from << " " << c.n;
        EXPECT_FALSE(w.eof());
    }
    w.goTo(1);
    EXPECT_EQ(w.keyNo(), 3u);
}

TEST(WorkArea, ExportAndImportInsertARecordInPlace) {
    TempDir dir;
    makeTable(dir / "FILPFAD.DBF", {"1", "2", "3", "4", "5"});
    Workspace ws;
    ws.select(10);
    ASSERT_TRUE(ws.use(dir / "FILPFAD.DBF", "FIP", OpenMode::Exclusive));
    WorkArea& w = ws.current();
    w.goTo(4);
    w.deleteRecord();
    w.goTo(2);
    const std::uint32_t at = w.recno();
    w.exportTo(dir / "TEMPDICT.DBF", [&] { return w.recno() > at; });
    EXPECT_EQ(w.recno(), at);  // position kept
    for (w.goTop(); !w.eof(); w.skip(1)) {
        if (w.recno() > at) w.deleteRecord();
    }
    w.pack();
    w.append();
    w.importFrom(dir / "TEMPDICT.DBF");
    w.goTo(at + 1);
    EXPECT_EQ(keyOf(w), "");
    std::vector<std::string> keys;
    std::vector<bool> deleted;
    for (w.goTop(); !w.eof(); w.skip(1)) {
        keys.push_back(keyOf(w));
        deleted.push_back(w.deleted());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "", "3", "4", "5"}));
    EXPECT_EQ(deleted, (std::vector<bool>{false, false, false, false, true, false}));
    // The exported table has the same structure.
    auto t = DbfFile::open(dir / "TEMPDICT.DBF", OpenMode::Shared);
    EXPECT_EQ(t->recordCount(), 3u);
    EXPECT_EQ(t->fields().size(), 3u);
    EXPECT_EQ(t->fields()[1].name, "N");
}

TEST(Workspace, AreasAliasesAndClosingAllButOne) {
    TempDir dir;
    makeTable(dir / "A.DBF", {"a1"});
    makeTable(dir / "B.DBF", {"b1"});
    Workspace ws;
    ws.select(10);
    ASSERT_TRUE(ws.use(dir / "A.DBF", "fip", OpenMode::Shared));
    ws.select(0);  // the lowest free area
    EXPECT_EQ(ws.selected(), 1);
    ASSERT_TRUE(ws.use(dir / "B.DBF", "C1", OpenMode::Shared));
    EXPECT_EQ(ws.areaOf("FIP"), 10);
    EXPECT_EQ(ws.areaOf("c1 "), 1);
    EXPECT_EQ(ws.fieldGet("FIP", "artnr"), Value("a1  "));
    EXPECT_EQ(ws.fieldGet("C1", "ARTNR"), Value("b1  "));
    EXPECT_EQ(raised([&] { ws.fieldGet("XX", "ARTNR"); }).genCode, gencode::kArgument);
    EXPECT_EQ(raised([&] { ws.fieldGet("C1", "NOPE"); }).genCode, gencode::kArgument);
    EXPECT_EQ(raised([&] { ws.current().fieldGet(4); }).genCode, gencode::kArgument);
    ws.select(2);
    EXPECT_EQ(raised([&] { ws.use(dir / "A.DBF", "C1", OpenMode::Shared); }).genCode,
              gencode::kArgument);
    EXPECT_FALSE(ws.current().used());
    EXPECT_TRUE(ws.select("fip"));
    EXPECT_EQ(ws.selected(), 10);
    EXPECT_FALSE(ws.select("none"));
    ws.closeAllExcept(10);
    EXPECT_TRUE(ws.area(10).used());
    EXPECT_FALSE(ws.area(1).used());
    EXPECT_EQ(raised([&] { ws.select(256); }).genCode, gencode::kArgument);
}

TEST(Workspace, NamesWithoutExtensionGetTheEnginesOwn) {
    TempDir dir;
    DbfFile::create(dir / "ZEMART", {{"ARTNR", 'C', 13, 0}});
    EXPECT_TRUE(std::filesystem::exists(dir / "ZEMART.DBF"));
    makeTable(dir / "kjourn.dbf", {"a"});  // an existing file in another case is taken
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "KJOURN", "F1", OpenMode::Exclusive));
    EXPECT_EQ(ws.current().table().path(), dir / "kjourn.dbf");
    ws.current().createIndex(dir / "KDAT", "ARTNR");
    EXPECT_TRUE(std::filesystem::exists(dir / "KDAT.NTX"));
    ws.current().clearIndex();
    ws.current().setIndex({dir / "kdat"});  // "kdat" + ".NTX" found as KDAT.NTX
    EXPECT_EQ(ws.current().orderCount(), 1);
}

TEST(Workspace, ExclusiveAndSharedOpensMeetAsTheNetworkErrorFlagSays) {
    TempDir dir;
    makeTable(dir / "X.DBF", {"a"});
    Workspace ours, theirs;  // two opens of the file, as two programs would have
    ASSERT_TRUE(theirs.use(dir / "X.DBF", "X", OpenMode::Exclusive));
    EXPECT_FALSE(ours.use(dir / "X.DBF", "X", OpenMode::Shared));
    EXPECT_TRUE(ours.netErr());
    EXPECT_FALSE(ours.current().used());
    theirs.closeAll();
    EXPECT_TRUE(ours.use(dir / "X.DBF", "X", OpenMode::Shared));
    EXPECT_FALSE(ours.netErr());
    EXPECT_TRUE(theirs.use(dir / "X.DBF", "X", OpenMode::Shared));
    theirs.select(2);
    EXPECT_FALSE(theirs.use(dir / "X.DBF", "Y", OpenMode::Exclusive));
    EXPECT_TRUE(theirs.netErr());
    // A missing file is an error, not a network error.
    EXPECT_EQ(raised([&] { ours.use(dir / "NO.DBF", "", OpenMode::Shared); }).genCode,
              gencode::kOpen);
    EXPECT_FALSE(ours.netErr());
}

TEST(Workspace, ASharedTableGrowsWhileWeReadIt) {
    // The index made before by someone else, or built by us on the shared table: either way
    // another program's changes to it are seen.
    for (const bool builtHere : {false, true}) {
        SCOPED_TRACE(builtHere ? "index built on the shared table" : "index made before");
        TempDir dir;
        makeTable(dir / "KJOURN.DBF", {"a", "b"});
        if (!builtHere) {
            Workspace setup;
            ASSERT_TRUE(setup.use(dir / "KJOURN.DBF", "F1", OpenMode::Exclusive));
            setup.current().createIndex(dir / "KDAT.NTX", "ARTNR");
        }
        Workspace ws, backOffice;
        ASSERT_TRUE(ws.use(dir / "KJOURN.DBF", "F1", OpenMode::Shared));
        WorkArea& w = ws.current();
        if (builtHere) {
            w.createIndex(dir / "KDAT.NTX", "ARTNR");
        } else {
            w.setIndex({dir / "KDAT.NTX"});
        }
        w.goBottom();
        ASSERT_TRUE(backOffice.use(dir / "KJOURN.DBF", "K", OpenMode::Shared));
        WorkArea& b = backOffice.current();
        b.setIndex({dir / "KDAT.NTX"});
        ASSERT_TRUE(b.flock());
        b.append();
        b.fieldPut("ARTNR", Value("c"));
        b.commit();
        // Seen through the index: it names record 3, past the count we knew.
        EXPECT_TRUE(w.seek(Value("c")));
        EXPECT_EQ(w.recno(), 3u);
        EXPECT_EQ(keyOf(w), "c");
        // In record order, a skip past the last record we knew looks again.
        w.setOrder(0);
        b.append();
        b.fieldPut("ARTNR", Value("d"));
        b.commit();
        b.unlock();
        w.skip(1);
        EXPECT_FALSE(w.eof());
        EXPECT_EQ(keyOf(w), "d");
        EXPECT_EQ(w.lastRec(), 4u);
    }
}

// The back office counts the index version on its own (it may stay odd) and holds record locks
// for as long as its users edit: neither makes a reader wait for one of our writers, which alone
// mark a change under way.
TEST(Workspace, AnOddVersionOfAnotherProgramDoesNotHoldUpAReader) {
    TempDir dir;
    makeTable(dir / "KJOURN.DBF", {"a", "b", "c"});
    {
        Workspace setup;
        ASSERT_TRUE(setup.use(dir / "KJOURN.DBF", "F1", OpenMode::Exclusive));
        setup.current().createIndex(dir / "KDAT.NTX", "ARTNR");
    }
    {
        std::FILE* f = std::fopen((dir / "KDAT.NTX").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const unsigned char odd[2] = {7, 0};
        std::fseek(f, 2, SEEK_SET);
        std::fwrite(odd, 1, 2, f);
        std::fclose(f);
    }
    Workspace backOffice, ws;
    ASSERT_TRUE(backOffice.use(dir / "KJOURN.DBF", "K", OpenMode::Shared));
    backOffice.current().setIndex({dir / "KDAT.NTX"});
    ASSERT_TRUE(backOffice.current().rlock(2));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ws.use(dir / "KJOURN.DBF", "F1", OpenMode::Shared));
    WorkArea& w = ws.current();
    w.setIndex({dir / "KDAT.NTX"});
    EXPECT_TRUE(w.seek(Value("b")));
    EXPECT_EQ(walk(w), (std::vector<std::uint32_t>{1, 2, 3}));
    // Waiting for a writer would take seconds; reading three records takes milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// An index file built on another table is refused when it is opened, never walked: its key names
// a field this table lacks, or its key's type or length is not what the expression yields here.
// One that fits opens, whichever table it was built on.
TEST(WorkArea, AnIndexOfAnotherTableIsRefusedAtOpening) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<FieldSpec> builtOn;  // the table the index was built on, one record
        Value value;                     // that record's value of field 1
        const char* key;
        std::vector<FieldSpec> openedOn;  // the table it is opened on
        bool fits;
    };
    const std::vector<FieldSpec> journal = {{"KDAT", 'D', 8, 0}, {"ARTNR", 'C', 13, 0}};
    const Value day(Date::fromYmd(2026, 10, 5));
    const std::vector<Case> cases = {
        {"same structure", journal, day, "DTOS(KDAT)", journal, true},
        {"foreign field", {{"DATUM", 'D', 8, 0}}, day, "DTOS(DATUM)", journal, false},
        {"foreign field, aliased", {{"DATUM", 'D', 8, 0}}, day, "DTOS(C1->DATUM)", journal, false},
        {"wider text", {{"ARTNR", 'C', 20, 0}}, Value("4711"), "ARTNR", journal, false},
        {"narrower text", {{"ARTNR", 'C', 8, 0}}, Value("4711"), "ARTNR", journal, false},
        {"number with decimals on text",
         {{"ARTNR", 'N', 13, 2}},
         Value(4.5),
         "ARTNR",
         journal,
         false},
        {"text on number", {{"N", 'C', 8, 0}}, Value("AB"), "N", {{"N", 'N', 8, 0}}, false},
        {"text on date", {{"KDAT", 'C', 8, 0}}, Value("5.10.26 "), "KDAT", journal, false},
        {"number on number", {{"N", 'N', 8, 0}}, Value(-12.0), "N", {{"N", 'N', 8, 0}}, true},
        {"unknown form over its fields",
         {{"ARTNR", 'C', 13, 0}},
         Value("x"),
         "UPPER(ARTNR)",
         journal,
         true},
        {"unknown form over a foreign field",
         {{"BELNUM", 'N', 8, 0}},
         Value(7.0),
         "STR(BELNUM)",
         journal,
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path built = dir / ("B" + std::to_string(++n) + ".DBF");
        const std::filesystem::path index = dir / ("B" + std::to_string(n) + ".NTX");
        const std::filesystem::path opened = dir / ("O" + std::to_string(n) + ".DBF");
        DbfFile::create(built, c.builtOn);
        {
            auto t = DbfFile::open(built, OpenMode::Exclusive);
            t->append();
            t->put(0, c.value);
            t->flush();
            // Built as another program would: the key text as given, evaluated on its own table.
            const auto e = KeyExpr::tryParse(c.key, *t, "X", {});
            NtxSpec spec{c.key, 'C', 0, 0, false};
            std::string k = e ? e->evaluate(*t) : std::string(c.builtOn[0].width, 'x');
            spec.keySize = static_cast<int>(k.size());
            spec.keyDec = e && e->type() == 'N' ? e->dec() : 0;
            bool given = false;
            NtxFile::create(index, spec, [&](std::string& key, std::uint32_t& recno) {
                if (given) return false;
                key = k, recno = 1, given = true;
                return true;
            });
        }
        DbfFile::create(opened, c.openedOn);
        {
            auto t = DbfFile::open(opened, OpenMode::Exclusive);
            t->append();
        }
        Workspace ws;
        ASSERT_TRUE(ws.use(opened, "F1", OpenMode::Shared));
        WorkArea& w = ws.current();
        const ErrorInfo e = raised([&] { w.setIndex({index}); });
        if (c.fits) {
            EXPECT_EQ(e.genCode, -1) << e.description;
            EXPECT_EQ(w.orderCount(), 1);
            continue;
        }
        EXPECT_EQ(e.genCode, gencode::kIndexMismatch) << e.description;
        EXPECT_EQ(e.filename, index.string());
        EXPECT_EQ(e.operation, "DBSETINDEX");
        EXPECT_TRUE(e.canIgnore);
        EXPECT_EQ(w.orderCount(), 0);
        // Ignore leaves the table without the order, in record order.
        ScopedErrorHandler ignore([](const ErrorInfo&) { return ErrorAction::Ignore; });
        w.setIndex({index});
        EXPECT_EQ(w.orderCount(), 0);
        EXPECT_EQ(w.order(), 0);
    }
}

TEST(KeyExpr, TheFormsInUseParseAndOthersAreRefused) {
    TempDir dir;
    DbfFile::create(dir / "K.DBF", {{"KDAT", 'D', 8, 0},
                                    {"ARTNR", 'C', 5, 0},
                                    {"N", 'N', 6, 2},
                                    {"L", 'L', 1, 0},
                                    {"M", 'M', 10, 0}});
    auto t = DbfFile::open(dir / "K.DBF", OpenMode::Exclusive);
    t->append();
    t->put(0, Value(Date::fromYmd(2024, 1, 31)));
    t->put(1, Value("ab"));
    t->put(2, Value(1.5));
    t->put(3, Value(true));
    const auto foreign = [](const std::string& a) { return a == "C1"; };
    struct Good {
        const char* text;
        char type;
        std::string key;
    };
    for (const Good& g : std::vector<Good>{
             {"ARTNR", 'C', "ab   "},
             {"artnr", 'C', "ab   "},
             {"(ART->ARTNR)", 'C', "ab   "},
             {"F1->ARTNR", 'C', "ab   "},  // an alias no other area has: the table's own
             {"FIELD->ARTNR", 'C', "ab   "},
             {"DTOS(F1->KDAT)", 'C', "20240131"},
             {" DTOS( KDAT ) + ARTNR", 'C', "20240131ab   "},
             {"(ARTNR+DTOS(KDAT))+ARTNR", 'C', "ab   20240131ab   "},
             {"KDAT", 'D', "20240131"},
             {"N", 'N', ntxNumericKey(1.5, 6, 2)},
             {"L", 'L', "T"},
         }) {
        const KeyExpr e = KeyExpr::parse(g.text, *t, "ART", foreign, dir / "K.NTX", "TEST");
        EXPECT_EQ(e.type(), g.type) << g.text;
        EXPECT_EQ(e.evaluate(*t), g.key) << g.text;
        EXPECT_EQ(e.size(), static_cast<int>(g.key.size())) << g.text;
    }
    for (const char* bad : {"", "UPPER(ARTNR)", "NOFIELD", "C1->ARTNR", "ARTNR+N", "KDAT+ARTNR",
                            "DTOS(ARTNR)", "(ARTNR", "ARTNR)", "ARTNR-ARTNR", "M", "STR(N)"}) {
        const ErrorInfo e =
            raised([&] { KeyExpr::parse(bad, *t, "ART", foreign, dir / "K.NTX", "TEST"); });
        EXPECT_EQ(e.genCode, gencode::kArgument) << bad;
        EXPECT_EQ(e.filename, (dir / "K.NTX").string()) << bad;
    }
}

TEST(TableFunctions, TheRuntimeNamesWorkOnTheSelectedArea) {
    TempDir dir;
    DBCREATE(dir / "ZEMART.DBF", {{"ARTNR", 'C', 13, 0}, {"ANZAL", 'N', 10, 0}});
    DBSELECTAREA(15);
    ASSERT_TRUE(DBUSEAREA(dir / "ZEMART.DBF", "ART", OpenMode::Exclusive));
    DBCREATEINDEX(dir / "ZEMART.NTX", "(ART->ARTNR)");
    for (const char* k : {"B", "A"}) {
        DBAPPEND();
        FIELDPUT("ARTNR", Value(k));
        FIELDPUT(2, Value(2.0));
    }
    DBSELECTAREA(1);
    EXPECT_EQ(FIELDGET("ART", "ARTNR"), Value("A            "));
    FIELDPUT("ART", "ANZAL", Value(5.0));
    DBSELECTAREA("ART");
    DBGOTOP();
    EXPECT_EQ(RECNO(), 2u);
    EXPECT_EQ(FIELDGET(2), Value(5.0));
    EXPECT_EQ(ORDKEYNO(), 1u);
    EXPECT_EQ(INDEXKEY(), "(ART->ARTNR)");
    EXPECT_TRUE(DBSEEK(Value("B")));
    EXPECT_EQ(DBSKIPPER(3), 0);
    EXPECT_EQ(LASTREC(), 2u);
    EXPECT_EQ(HEADER() + RECSIZE() * LASTREC() + 1, std::filesystem::file_size(dir / "ZEMART.DBF"));
    DBCLOSEALL();
    EXPECT_FALSE(USED());
}

}  // namespace
}  // namespace plat::table
