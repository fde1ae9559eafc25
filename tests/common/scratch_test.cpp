// Scratch tables and free file names.
#include "common/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/table/dbf.h"
#include "support/temp_cwd.h"

namespace {

std::string numbered(const char* prefix, int i, const char* ext) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%03d.%s", prefix, i, ext);
    return buf;
}

TEST(TempFile, TriesTenNamesPerDigitAndReservesTheOneItGives) {
    testsupport::TempCwd cwd;
    cwd.mkdirs("TMP");
    EXPECT_EQ(vok::TEMPFILE("TMP", "T", "DBF", 3), "T000.DBF");
    EXPECT_TRUE(std::filesystem::exists(cwd.path("TMP/T000.DBF")));  // reserved
    EXPECT_EQ(vok::TEMPFILE("TMP", "T", "DBF", 3), "T001.DBF");
    for (int i = 2; i <= 28; ++i) cwd.write("TMP/" + numbered("T", i, "DBF"), "");
    EXPECT_EQ(vok::TEMPFILE("TMP", "T", "DBF", 3), "T029.DBF");
    EXPECT_EQ(vok::TEMPFILE("TMP", "T", "DBF", 3), "");  // T030.DBF is free but never tried
    EXPECT_EQ(vok::TEMPFILE("TMP", "t", "dbf", 3), "");  // names are taken without case

    const struct {
        const char *prefix, *ext;
        int digits;
        const char* expected;
    } cases[] = {
        {"A B", "TXT", 3, "A0B000.TXT"},
        {"X", "D F", 1, "X0.D0F"},
        {"Q", "TMP", 2, "Q00.TMP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vok::TEMPFILE("TMP", c.prefix, c.ext, c.digits), c.expected) << c.prefix;
}

TEST(TempFile, AnUnwritableFolderGivesTheFirstNameWithoutReserving) {
    testsupport::TempCwd cwd;
    EXPECT_EQ(vok::TEMPFILE("MISSING", "T", "DBF", 1), "T0.DBF");
    EXPECT_FALSE(std::filesystem::exists(cwd.path("MISSING")));
}

TEST(TempFile, AScratchFileIsErasedWithWhatWasWrittenUnderItsName) {
    testsupport::TempCwd cwd;
    cwd.mkdirs("TMP");
    std::string first;
    {
        vok::ScratchFile a("TMP", "T", "DBF", 1);
        vok::ScratchFile b("TMP", "T", "DBF", 1);
        first = a.name();
        EXPECT_EQ(a.name(), "T0.DBF");
        EXPECT_EQ(b.name(), "T1.DBF");
        EXPECT_EQ(b.path(), "TMP\\T1.DBF");
        vok::TEMCREATE(a.path());
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path("TMP")));
}

TEST(TemCreate, MakesTheEmptyJournalTableWithTheEnginesExtension) {
    testsupport::TempCwd cwd;
    vok::TEMCREATE("JOURNAL");
    auto t = plat::table::DbfFile::open(cwd.path("JOURNAL.DBF"), plat::table::OpenMode::ReadOnly);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fields().size(), 27u);
    EXPECT_EQ(t->recordLength(), 227u);
    EXPECT_EQ(t->recordCount(), 0u);
    std::string names;
    for (const auto& f : t->fields()) names += f.name + " ";
    EXPECT_EQ(names,
              "BELNUM ARTNR ARTIKEL SET KDAT PREIS EINHEIT KART ZART ZSUMM GPREIS KSUMM ANZAL "
              "RABATT STSATZ STEUER STINK GRUPP EKPR KNUMM DEAL BONUS ZEIT INDX KURS SORTE FILNR ");
    const auto& kurs = t->fields()[24];
    EXPECT_EQ(kurs.type, 'N');
    EXPECT_EQ(kurs.width, 9);
    EXPECT_EQ(kurs.dec, 5);
    EXPECT_EQ(t->fields()[16].type, 'L');
    EXPECT_FALSE(std::filesystem::exists(cwd.path("JOURNAL.DBT")));
}

}  // namespace
