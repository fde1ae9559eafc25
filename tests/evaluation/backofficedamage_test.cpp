// A back office whose indexes no longer describe their tables, or whose numbers cannot be read:
// the run cannot know its figures, so it says which file is damaged and ends as failed, with
// nothing left in ZEMART to show or export.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/reorganise.h"
#include "evaluation/run_fixture.h"
#include "evaluation/zemrun.h"
#include "platform/error/error.h"
#include "platform/table/ntx.h"

namespace {

namespace fs = std::filesystem;
namespace tbl = plat::table;
using testsupport::day;
using testsupport::JLine;
using testsupport::StoreItem;

JLine line(const char* artnr, int d) {
    JLine l;
    l.artnr = artnr;
    l.date = day(d);
    return l;
}

class Damage : public testsupport::RunFixture {
  public:
    // Invoices on the 2nd to 4th, delivery notes on the 20th and 21st, the till journal on the
    // 5th to 7th, the main journal on the 25th to 27th, every article in the store. Closed, so
    // that a case can damage the files.
    void writeBackOffice() {
        invoices({line("1000000000001", 2), line("1000000000002", 3), line("1000000000003", 4)});
        notes({line("5100000000001", 20), line("5100000000002", 21)});
        till({line("3000000000001", 5), line("3000000000002", 6), line("3000000000003", 7)});
        mainJournal(
            {line("4000000000001", 25), line("4000000000002", 26), line("4000000000003", 27)});
        store({{"1000000000001"}, {"3000000000001"}, {"3000000000002"}});
        tbl::DBCLOSEALL();
    }
    void reopen() {
        open(vok::kAreaC1, "C1", data("RECHDAT.DBF"), data("RDDAT.NTX"));
        open(vok::kAreaL1, "L1", data("LIEFER.DBF"), data("LDAT.NTX"));
        open(vok::kAreaHJ, "HJ", data("HJOURN.DBF"), data("HJOURN.NTX"));
        open(vok::kAreaF1, "F1", data("KJOURN.DBF"), data("KDAT.NTX"));
        open(vok::kAreaD1, "D1", data("MLAGER.DBF"), data("MLAGER.NTX"));
    }

    // Overwrites one field of one record in the table file, right-aligned in its width, as a
    // program that writes the file directly would. Returns the field's bytes as written.
    std::string poke(const char* table, std::uint32_t recno, const char* field,
                     const std::string& text) const {
        std::uint64_t at = 0;
        std::string bytes;
        {
            auto t = tbl::DbfFile::open(data(table), tbl::OpenMode::ReadOnly);
            const tbl::FieldInfo& f = t->fields()[static_cast<std::size_t>(t->fieldIndex(field))];
            bytes = std::string(static_cast<std::size_t>(f.width) - text.size(), ' ') + text;
            at = t->headerLength() + std::uint64_t{recno - 1} * t->recordLength() + f.offset;
        }
        std::fstream io(data(table), std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(static_cast<std::streamoff>(at));
        io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }
    // Adds an entry to an index file, as a crash between inserting a key and removing the old one
    // leaves it.
    void addEntry(const char* index, const std::string& key, std::uint32_t recno) const {
        auto x = tbl::NtxFile::open(data(index), tbl::NtxFile::Mode::Exclusive);
        x->insert(key, recno);
        x->flush();
    }
    void copy(const char* from, const char* to) const {
        fs::copy_file(data(from), data(to), fs::copy_options::overwrite_existing);
    }
};

std::string faultyIndex(const char* file) {
    return vok::reorganiseText(std::string("C:\\DATA\\") + file, vok::kFileFaulty);
}

std::string noNumber(const char* table, int recno, const char* field, const std::string& bytes) {
    return "Datei  [ C:\\DATA\\" + std::string(table) + " ]  Satz " + std::to_string(recno) +
           ", Feld " + field + ": \"" + bytes + "\" ist keine Zahl";
}

TEST_F(Damage, TheRunFailsNamingTheDamagedFile) {
    struct Case {
        const char* name;
        // Damages the closed back office; returns the description the run has to report.
        std::function<std::string(Damage&)> damage;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"invoice index copied from the delivery notes", [](Damage& t) {
             t.copy("LDAT.NTX", "RDDAT.NTX");
             return faultyIndex("RDDAT.NTX"); }},
        {"till journal index copied from the main journal", [](Damage& t) {
             t.copy("HJOURN.NTX", "KDAT.NTX");
             return faultyIndex("KDAT.NTX"); }},
        {"a line listed twice under its key", [](Damage& t) {
             t.addEntry("KDAT.NTX", "20240506", 2);
             return faultyIndex("KDAT.NTX"); }},
        {"a line listed under its old date too", [](Damage& t) {
             t.addEntry("KDAT.NTX", "20240503", 3);
             return faultyIndex("KDAT.NTX"); }},
        {"a line re-dated while its key stayed", [](Damage& t) {
             t.poke("KJOURN.DBF", 2, "KDAT", "20240610");
             return faultyIndex("KDAT.NTX"); }},
        {"a line re-dated into the period", [](Damage& t) {
             t.poke("HJOURN.DBF", 3, "KDAT", "20240528");
             return faultyIndex("HJOURN.NTX"); }},
        {"a store article renumbered while its key stayed", [](Damage& t) {
             t.poke("MLAGER.DBF", 2, "ARTNUM", "3000000000009");
             return faultyIndex("MLAGER.NTX"); }},
        {"the back office's overflow mark in PREIS", [](Damage& t) {
             return noNumber("KJOURN.DBF", 2, "PREIS", t.poke("KJOURN.DBF", 2, "PREIS", std::string(10, '*'))); }},
        {"a blank inside ANZAL", [](Damage& t) {
             return noNumber("KJOURN.DBF", 3, "ANZAL", t.poke("KJOURN.DBF", 3, "ANZAL", "1 0.00")); }},
        {"a decimal comma in an invoice's PREIS", [](Damage& t) {
             return noNumber("RECHDAT.DBF", 1, "PREIS", t.poke("RECHDAT.DBF", 1, "PREIS", "12,50")); }},
        {"a sign alone in RBTE", [](Damage& t) {
             return noNumber("LIEFER.DBF", 2, "RBTE", t.poke("LIEFER.DBF", 2, "RBTE", "-")); }},
        {"the overflow mark in the store's stock", [](Damage& t) {
             return noNumber("MLAGER.DBF", 3, "ZUGA", t.poke("MLAGER.DBF", 3, "ZUGA", std::string(10, '*'))); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBackOffice();
        const std::string expected = c.damage(*this);
        reopen();
        withMainJournal = true;
        std::vector<plat::ErrorInfo> shown;
        const plat::ScopedErrorHandler box([&](const plat::ErrorInfo& e) -> plat::ErrorAction {
            shown.push_back(e);
            throw plat::RuntimeError(e);
        });
        const vok::RunResult r = run();
        EXPECT_EQ(r.outcome, vok::RunOutcome::Failed);
        EXPECT_TRUE(zemart().empty());
        tbl::DBCLOSEALL();
        EXPECT_EQ(shown.size(), 1u);
        if (shown.empty()) continue;
        EXPECT_EQ(shown[0].description, expected);
        EXPECT_EQ(shown[0].genCode, plat::gencode::kCorrupt);
        EXPECT_FALSE(shown[0].canRetry);
        EXPECT_FALSE(shown[0].canIgnore);
    }
}

// The same back office, undamaged, and with blank numbers (which read 0): the run completes.
TEST_F(Damage, SoundIndexesAndBlankNumbersComplete) {
    writeBackOffice();
    poke("KJOURN.DBF", 1, "ANZAL", "");
    poke("RECHDAT.DBF", 2, "RBTE", "");
    poke("MLAGER.DBF", 1, "ZUGA", "");
    reopen();
    withMainJournal = true;
    const vok::RunResult r = run();
    ASSERT_EQ(r.outcome, vok::RunOutcome::Completed);
    EXPECT_EQ(r.count, 11);
    EXPECT_EQ(r.nStueck, 10);  // eleven lines of 1, one of them blank
    EXPECT_EQ(zemart().size(), 11u);
}

}  // namespace
