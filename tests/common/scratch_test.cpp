// Scratch tables and free file names.
#include "common/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/error/error.h"
#include "platform/table/dbf.h"
#include "platform/table/table.h"
#include "support/holdlock.h"
#include "support/temp_cwd.h"
#include "support/xbase_perl.h"

namespace {

// ("T", 2, "DBF") gives "T002.DBF"; snprintf cuts a longer name at 31 characters rather than
// overflowing buf.
std::string numbered(const char* prefix, int i, const char* ext) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%03d.%s", prefix, i, ext);
    return buf;
}

TEST(TempFile, TriesTenNamesPerDigitAndReservesTheOneItGives) {
    testsupport::TempCwd cwd;
    cwd.mkdirs("TMP");
    // The first free name is returned and its file created, so the next call finds it taken.
    EXPECT_EQ(vok::TEMPFILE("TMP", "T", "DBF", 3), "T000.DBF");
    EXPECT_TRUE(std::filesystem::exists(cwd.path("TMP/T000.DBF")));  // reserved
    EXPECT_EQ(vok::TEMPFILE("TMP", "T", "DBF", 3), "T001.DBF");
    // T002 to T028 are taken by hand, leaving T029 the only free name of those tried.
    for (int i = 2; i <= 28; ++i) cwd.write("TMP/" + numbered("T", i, "DBF"), "");
    EXPECT_EQ(vok::TEMPFILE("TMP", "T", "DBF", 3), "T029.DBF");
    // With 3 digits only 30 names, T000 to T029, are tried, so once they are all taken the result
    // is empty.
    EXPECT_EQ(vok::TEMPFILE("TMP", "T", "DBF", 3), "");  // T030.DBF is free but never tried
    // The lower-case prefix and extension find the same 30 names taken.
    EXPECT_EQ(vok::TEMPFILE("TMP", "t", "dbf", 3), "");  // names are taken without case

    // Blanks in prefix or extension become "0", so "A B" gives "A0B", and the number has as many
    // digits as asked: 1 digit gives "X0".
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
    // With the folder missing the first name is still given, and neither folder nor file is
    // created.
    EXPECT_EQ(vok::TEMPFILE("MISSING", "T", "DBF", 1), "T0.DBF");
    EXPECT_FALSE(std::filesystem::exists(cwd.path("MISSING")));
}

TEST(TempFile, AScratchFileIsErasedWithWhatWasWrittenUnderItsName) {
    testsupport::TempCwd cwd;
    cwd.mkdirs("TMP");
    std::string first;
    {
        // Both reserve names in TMP: a gets T0.DBF, and b, finding that taken, T1.DBF.
        vok::ScratchFile a("TMP", "T", "DBF", 1);
        vok::ScratchFile b("TMP", "T", "DBF", 1);
        first = a.name();
        EXPECT_EQ(a.name(), "T0.DBF");
        EXPECT_EQ(b.name(), "T1.DBF");
        // path() joins folder and name with a backslash.
        EXPECT_EQ(b.path(), "TMP\\T1.DBF");
        // A table is written under a's name; leaving the block must erase it along with both
        // reserved names.
        vok::TEMCREATE(a.path());
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path("TMP")));
}

TEST(TemCreate, MakesTheEmptyJournalTableWithTheEnginesExtension) {
    testsupport::TempCwd cwd;
    // The bare name gets ".DBF" added.
    vok::TEMCREATE("JOURNAL");
    auto t = plat::table::DbfFile::open(cwd.path("JOURNAL.DBF"), plat::table::OpenMode::ReadOnly);
    ASSERT_TRUE(t);
    // 27 fields in a record of 227 bytes, and no records yet.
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
    // No memo file is made beside the table.
    EXPECT_FALSE(std::filesystem::exists(cwd.path("JOURNAL.DBT")));
}

// The records of a table as Perl's XBase reads them: "deleted value|value|...", BELNUM and ARTNR.
std::vector<std::string> records(const std::string& file) {
    std::vector<std::string> out;
    for (const std::string& r : testsupport::xbaseLines(testsupport::xbaseDump(file), "REC")) {
        // Each dump line is cut from after its first blank to before its second "|": "REC 0 1||x"
        // gives "0 1|".
        std::size_t from = r.find(' ') + 1;
        out.push_back(r.substr(from, r.find('|', r.find('|', from) + 1) - from));
    }
    return out;
}

// A RuntimeError yields its ErrorInfo; if TEMCREATE throws nothing, a default ErrorInfo comes back
// and the field checks fail.
plat::ErrorInfo temcreateRaises(const char* file) {
    try {
        vok::TEMCREATE(file);
    } catch (const plat::RuntimeError& e) {
        return e.info();
    }
    return {};
}

// A scratch table in use, by this program's own work area or by another program that holds it
// open and file-locked, is not created anew: the create ends in the runtime's error handling and
// every record its holder wrote stays in the file.
TEST(TemCreate, ATableInUseIsNotReplaced) {
    namespace tbl = plat::table;
    testsupport::TempCwd cwd;
    vok::TEMCREATE("BUSY");
    tbl::DBSELECTAREA(1);
    ASSERT_TRUE(tbl::DBUSEAREA(cwd.path("BUSY.DBF"), "BUSY", tbl::OpenMode::Shared));
    // The area keeps the file lock and its record while TEMCREATE is called on the same name.
    ASSERT_TRUE(tbl::FLOCK());
    tbl::DBAPPEND();
    tbl::FIELDPUT("BELNUM", plat::Value(1.0));
    tbl::DBCOMMIT();

    plat::ErrorInfo e = temcreateRaises("BUSY");
    EXPECT_EQ(e.subsystem, "DBFNTX");
    EXPECT_EQ(e.description, "Datei wird von einem anderen Programm benutzt");
    EXPECT_EQ(e.operation, "DBCREATE");
    // After the failed create the area can still append, so the table was neither replaced nor
    // closed.
    tbl::DBAPPEND();
    tbl::FIELDPUT("BELNUM", plat::Value(2.0));
    tbl::DBCOMMIT();
    tbl::DBCLOSEALL();
    // Two records, neither marked deleted, with BELNUM 1 and 2 and an empty ARTNR.
    EXPECT_EQ(records(cwd.path("BUSY.DBF")), (std::vector<std::string>{"0 1|", "0 2|"}));

    {
        // Another program opens BUSY.DBF and holds it until other goes out of scope.
        testsupport::Holder other(cwd.path("BUSY.DBF"), "f", -1);
        ASSERT_TRUE(other.ready());
        e = temcreateRaises("BUSY");
        EXPECT_EQ(e.description, "Datei wird von einem anderen Programm benutzt");
        EXPECT_EQ(records(cwd.path("BUSY.DBF")), (std::vector<std::string>{"0 1|", "0 2|"}));
    }
    // With the holder gone the create goes through and leaves an empty table.
    vok::TEMCREATE("BUSY");  // nobody holds it any more
    EXPECT_TRUE(records(cwd.path("BUSY.DBF")).empty());
}

}  // namespace
