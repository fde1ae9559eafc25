// The evaluation table ZEMART: its creation and the rules by which it is opened.
#include "evaltable/artcreate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "platform/table/ntx.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "support/file_size_limit.h"
#include "support/temp_cwd.h"
#include "support/xbase_perl.h"

namespace {

namespace tbl = plat::table;
using vok::openEvaluationTable;
using vok::ZemartOpener;

// The constructor maps drive c to the temporary "drive" folder, so this path and host() name the
// same drive/DATA folder from the two sides.
constexpr const char* kFolder = "C:\\DATA\\";

// gtest builds a new fixture for each test, so each test gets its own cwd_ and starts with an
// empty data folder, which the disk-full test relies on when it checks that the folder is still
// empty.
class Zemart : public ::testing::Test {
  protected:
    Zemart() {
        // The folder is made before the drive is mapped, so "C:\\DATA\\" resolves to a folder that
        // already exists.
        cwd_.mkdirs("drive/DATA");
        cwd_.mapDrive('c', "drive");
    }
    // The destructor body runs before cwd_ is destroyed, so every area is closed before the
    // temporary folder goes, even when a test leaves ZEMART open.
    ~Zemart() override { tbl::DBCLOSEALL(); }

    // host("") gives the data folder itself, which the spoil functions and the emptiness check
    // take.
    std::filesystem::path host(const std::string& name) const {
        return cwd_.path("drive/DATA/" + name);
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }
    // A missing file yields 0. An index that is written anew as a new file shows up as a different
    // inode.
    static ino_t inode(const std::filesystem::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // ZEMART with these article numbers, its index left as the opening built it, all closed.
    void tableWith(const std::vector<std::string>& articles) {
        // The table and its index come from the code under test. Appending while area 15 is open
        // keeps the index in step with the records, and the final close leaves the files free for
        // a case to damage.
        openEvaluationTable(kFolder, ZemartOpener::Tables);
        for (const auto& a : articles) {
            tbl::DBAPPEND();
            tbl::FIELDPUT("ARTNR", plat::Value(a));
        }
        tbl::DBCLOSEALL();
    }

    // The article numbers of area 15 in its controlling order, trailing blanks cut.
    static std::vector<std::string> inOrder() {
        std::vector<std::string> out;
        // With order 1 set, the walk follows the ARTNR key rather than record numbers, e.g.
        // appended 300, 100, 200 come back as 100, 200, 300.
        tbl::DBSELECTAREA(vok::kArtArea);
        for (tbl::DBGOTOP(); !tbl::DBEOF(); tbl::DBSKIP()) {
            out.push_back(plat::TRIM(tbl::FIELDGET("ARTNR").text()));
        }
        return out;
    }

    static void expectOpenAsArt() {
        // The ASSERT stops only this helper, not the calling test, so the index checks are skipped
        // once the area is unused.
        EXPECT_EQ(tbl::SELECT(), vok::kArtArea);
        ASSERT_TRUE(tbl::USED());
        EXPECT_EQ(tbl::ALIAS(), "ART");
        EXPECT_EQ(tbl::ORDNUMBER(), 1);
        EXPECT_EQ(tbl::INDEXKEY(1), "(ART->ARTNR)");
    }

    testsupport::TempCwd cwd_;
};

TEST_F(Zemart, StructureHasTwentyFieldsInRecordsOf296Bytes) {
    // The length starts at 1 for the deletion-flag byte that leads every dBase record, so the 20
    // field widths must add up to 295 for records of 296.
    int length = 1;
    for (const auto& f : vok::zemartStructure()) length += f.width;
    EXPECT_EQ(vok::zemartStructure().size(), 20u);
    EXPECT_EQ(length, 296);
}

TEST_F(Zemart, MissingTableIsCreatedWithItsIndex) {
    openEvaluationTable(kFolder, ZemartOpener::Tables);
    expectOpenAsArt();
    EXPECT_EQ(tbl::RECSIZE(), 296u);
    EXPECT_EQ(tbl::LASTREC(), 0u);
    EXPECT_TRUE(exists("ZEMART.NTX"));
}

// The index still holds keys for B, A and C while the table is gone. The new empty table must come
// with an index of zero keys, not the old one.
TEST_F(Zemart, StaleIndexWithoutTableIsReplaced) {
    tableWith({"B", "A", "C"});
    std::filesystem::remove(host("ZEMART.DBF"));
    openEvaluationTable(kFolder, ZemartOpener::Tables);
    expectOpenAsArt();
    EXPECT_EQ(tbl::LASTREC(), 0u);
    EXPECT_TRUE(inOrder().empty());
    // Closing first releases the index before it is opened again read-only to count its keys.
    tbl::DBCLOSEALL();
    EXPECT_EQ(tbl::NtxFile::open(host("ZEMART.NTX"), tbl::NtxFile::Mode::ReadOnly)->keyCount(), 0u);
}

TEST_F(Zemart, MissingIndexIsBuiltFromTheRecords) {
    tableWith({"300", "100", "200"});
    // Only the index goes, so the three records must be read back into key order.
    std::filesystem::remove(host("ZEMART.NTX"));
    openEvaluationTable(kFolder, ZemartOpener::Tables);
    expectOpenAsArt();
    EXPECT_EQ(inOrder(), (std::vector<std::string>{"100", "200", "300"}));
}

TEST_F(Zemart, SoundIndexIsUsedAsItIs) {
    tableWith({"300", "100", "200"});
    const ino_t before = inode(host("ZEMART.NTX"));
    openEvaluationTable(kFolder, ZemartOpener::Tables);
    expectOpenAsArt();
    // An unchanged inode together with the right order shows that a sound index was kept rather
    // than built again.
    EXPECT_EQ(inode(host("ZEMART.NTX")), before);
    EXPECT_EQ(inOrder(), (std::vector<std::string>{"100", "200", "300"}));
}

// Our own index is rebuilt whenever it cannot be trusted; the back office's are never touched.
TEST_F(Zemart, UntrustedIndexIsRebuilt) {
    // spoil damages the closed files in the folder it is given, after tableWith has closed them.
    struct Case {
        const char* name;
        void (*spoil)(const std::filesystem::path& dir);
    };
    const Case cases[] = {
        {"truncated",
         [](const std::filesystem::path& d) {
             // Cutting the file to 700 bytes leaves a file that ends short.
             std::filesystem::resize_file(d / "ZEMART.NTX", 700);
         }},
        {"garbage",
         [](const std::filesystem::path& d) {
             // Shrinking to 0 and growing again fills all 4096 bytes with zeros.
             std::filesystem::resize_file(d / "ZEMART.NTX", 0);
             std::filesystem::resize_file(d / "ZEMART.NTX", 4096);
         }},
        {"records added behind its back",
         [](const std::filesystem::path& d) {
             // The record goes in through DbfFile alone, so the table holds 4 records while the
             // index still lists 3.
             auto t = tbl::DbfFile::open(d / "ZEMART.DBF", tbl::OpenMode::Exclusive);
             t->append();
             t->put(t->fieldIndex("ARTNR"), plat::Value("050"));
             t->flush();
         }},
        {"record changed behind its back",
         [](const std::filesystem::path& d) {
             // Record 1 (ARTNR "300") now reads "050", while the index still files it under "300".
             auto t = tbl::DbfFile::open(d / "ZEMART.DBF", tbl::OpenMode::Exclusive);
             t->load(1);
             t->put(t->fieldIndex("ARTNR"), plat::Value("050"));
             t->flush();
         }},
        {"other key",
         [](const std::filesystem::path& d) {
             // A valid index, but on AGRUP, is written over ZEMART.NTX through a separate area
             // with alias X.
             tbl::DBSELECTAREA(1);
             tbl::DBUSEAREA(d / "ZEMART.DBF", "X", tbl::OpenMode::Exclusive);
             tbl::DBCREATEINDEX(d / "ZEMART.NTX", "AGRUP");
             tbl::DBCLOSEALL();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the table makes tableWith start from a new table. The index the last case left
        // behind is then replaced, as in StaleIndexWithoutTableIsReplaced.
        std::filesystem::remove(host("ZEMART.DBF"));
        tableWith({"300", "100", "200"});
        c.spoil(host(""));
        openEvaluationTable(kFolder, ZemartOpener::Tables);
        expectOpenAsArt();
        const auto order = inOrder();
        // Only the count and the sort are checked, since one case adds a fourth record.
        EXPECT_EQ(order.size(), tbl::LASTREC());
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        tbl::DBCLOSEALL();
    }
}

// The 20 fields minus STEUER, i.e. 19 fields.
std::vector<tbl::FieldSpec> oldLayout() {
    std::vector<tbl::FieldSpec> f;
    for (const auto& s : vok::zemartStructure()) {
        if (s.name != "STEUER") f.push_back(s);
    }
    return f;
}

// Every reader relies on the 20 fields: any other structure is replaced by an empty table of ours.
TEST_F(Zemart, ATableNotOfOurLayoutIsReplacedByTheTableOpening) {
    // All 20 names stay, but PREIS becomes 12 wide, so a check by field names alone would accept
    // this table.
    std::vector<tbl::FieldSpec> widerPreis = vok::zemartStructure();
    for (auto& f : widerPreis) {
        if (f.name == "PREIS") f.width = 12;
    }
    const struct Case {
        const char* name;
        std::vector<tbl::FieldSpec> fields;
    } cases[] = {
        {"old layout without STEUER", oldLayout()},
        {"STEUER and a stranger", {{"STEUER", 'N', 6, 2}, {"FOO", 'C', 10, 0}}},
        {"numeric ARTNR",
         {{"ARTNR", 'N', 5, 0},
          {"STEUER", 'N', 6, 2},
          {"DATA", 'D', 8, 0},
          {"DATB", 'D', 8, 0},
          {"KNUMM", 'N', 8, 0}}},
        {"the 20 fields with a wider PREIS", widerPreis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tbl::DBCLOSEALL();
        std::filesystem::remove(host("ZEMART.DBF"));
        std::filesystem::remove(host("ZEMART.NTX"));
        // Each case writes one blank record. A LASTREC of 0 afterwards shows that the file was
        // replaced, not reused.
        tbl::DBCREATE(host("ZEMART.DBF"), c.fields);
        {
            auto t = tbl::DbfFile::open(host("ZEMART.DBF"), tbl::OpenMode::Exclusive);
            t->append();
            t->flush();
        }
        EXPECT_EQ(openEvaluationTable(kFolder, ZemartOpener::Tables), vok::ZemartOpen::Opened);
        expectOpenAsArt();
        // zemartLayoutMatches on the area's table confirms the 20-field layout is what ends up
        // open.
        EXPECT_TRUE(vok::zemartLayoutMatches(tbl::currentArea().table()));
        EXPECT_EQ(tbl::LASTREC(), 0u);
    }
}

// The printer choice takes the 19-field table as it is: STEUER stays absent (FIELDPOS 0) and the
// record "OLD" survives.
TEST_F(Zemart, OldLayoutIsUsedAsItIsByThePrinterChoice) {
    tbl::DBCREATE(host("ZEMART.DBF"), oldLayout());
    {
        auto t = tbl::DbfFile::open(host("ZEMART.DBF"), tbl::OpenMode::Exclusive);
        t->append();
        t->put(t->fieldIndex("ARTNR"), plat::Value("OLD"));
        t->flush();
    }
    openEvaluationTable(kFolder, ZemartOpener::Printer);
    expectOpenAsArt();
    EXPECT_EQ(tbl::FIELDPOS("STEUER"), 0);
    EXPECT_EQ(inOrder(), std::vector<std::string>{"OLD"});
}

TEST_F(Zemart, PrinterChoiceKeepsATableAlreadyOpen) {
    tableWith({"300", "100", "200"});
    openEvaluationTable(kFolder, ZemartOpener::Tables);
    // Order 0 and record 2 mark the open area's state, so a reopening would show as order 1 and
    // the top record.
    tbl::ORDSETFOCUS(0);
    tbl::DBGOTO(2);
    tbl::DBSELECTAREA(1);
    // "C:\\NOWHERE\\" lies on no created folder, so the call can only succeed by keeping the table
    // already open in area 15.
    openEvaluationTable("C:\\NOWHERE\\", ZemartOpener::Printer);
    EXPECT_EQ(tbl::SELECT(), vok::kArtArea);
    EXPECT_EQ(tbl::ORDNUMBER(), 0);
    EXPECT_EQ(tbl::RECNO(), 2u);
}

TEST_F(Zemart, ArtcreateLeavesAnExistingFileAndAreaFifteenEmpty) {
    tableWith({"300", "100"});
    // The file's bytes are taken before the calls, so the final check proves it was not rewritten.
    const std::string before = cwd_.read("drive/DATA/ZEMART.DBF");
    openEvaluationTable(kFolder, ZemartOpener::Tables);
    vok::ARTCREATE(kFolder);
    EXPECT_EQ(tbl::SELECT(), vok::kArtArea);
    // ARTCREATE closes ZEMART but leaves area 15 selected.
    EXPECT_FALSE(tbl::USED());
    EXPECT_EQ(cwd_.read("drive/DATA/ZEMART.DBF"), before);
}

// Bytes that are no table, or a table whose header does not add up: the same fixed seed each run.
std::string randomBytes(std::size_t n) {
    std::string s(n, '\0');
    // A linear congruential step from a fixed seed gives the same bytes every run. Each byte is
    // taken from bits 16 to 23 of the state.
    unsigned state = 12345;
    for (char& c : s) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return s;
}

// ZEMART is ours and rebuilt by every run: a damaged one is renamed aside under a name the result
// gives and replaced by an empty table, without a runtime error; its old index goes with it.
TEST_F(Zemart, DamagedTableIsSetAsideAndReplacedByAnEmptyOne) {
    tableWith({"300", "100"});
    // good is a sound two-record table whose prefixes form the header cases.
    const std::string good = cwd_.read("drive/DATA/ZEMART.DBF");
    const struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"random bytes", randomBytes(3000)},
        {"header cut short", good.substr(0, 20)},
        {"header without its field list", good.substr(0, 100)},
        {"empty file", ""},
        {"a text file", "Artikel;Menge\r\n4006381333931;3\r\n"},
        {"more records counted than the file holds", good.substr(0, good.size() - 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tbl::DBCLOSEALL();
        // Clearing ZEMDEF01.DBF lets each case set aside under number 01, and clearing ZEMART.RUN
        // makes the leftover run file each case's own.
        for (const char* f : {"ZEMDEF01.DBF", "ZEMART.RUN"}) std::filesystem::remove(host(f));
        cwd_.write("drive/DATA/ZEMART.DBF", c.bytes);
        cwd_.write("drive/DATA/ZEMART.RUN", "left by a run");
        const vok::ZemartOpening opening = openEvaluationTable(kFolder, ZemartOpener::Tables);
        EXPECT_EQ(opening, vok::ZemartOpen::Opened);
        expectOpenAsArt();
        EXPECT_TRUE(vok::zemartLayoutMatches(tbl::currentArea().table()));
        EXPECT_EQ(tbl::LASTREC(), 0u);
        EXPECT_TRUE(inOrder().empty());
        // Replacing a damaged table also removes the ZEMART.RUN left by an earlier run.
        EXPECT_FALSE(exists("ZEMART.RUN"));
        ASSERT_EQ(opening.setAside.size(), 1u);
        EXPECT_EQ(opening.setAside[0].file, "C:\\DATA\\ZEMART.DBF");
        EXPECT_EQ(opening.setAside[0].aside, "C:\\DATA\\ZEMDEF01.DBF");
        // The set-aside file keeps the damaged bytes unchanged, the empty case included.
        EXPECT_EQ(cwd_.read("drive/DATA/ZEMDEF01.DBF"), c.bytes);
        const std::string text = vok::setAsideText(opening.setAside);
        EXPECT_NE(text.find("[ C:\\DATA\\ZEMART.DBF ]  ist beschädigt"), std::string::npos) << text;
        EXPECT_NE(text.find("[ C:\\DATA\\ZEMDEF01.DBF ]  beiseitegelegt"), std::string::npos)
            << text;
    }
    // The printer choice, which takes any layout, meets damage the same way.
    tbl::DBCLOSEALL();
    // ZEMDEF01.DBF from the loop's last case is still there, so this set-aside has to take 02.
    cwd_.write("drive/DATA/ZEMART.DBF", randomBytes(500));
    const vok::ZemartOpening printer = openEvaluationTable(kFolder, ZemartOpener::Printer);
    expectOpenAsArt();
    ASSERT_EQ(printer.setAside.size(), 1u);
    EXPECT_EQ(printer.setAside[0].aside, "C:\\DATA\\ZEMDEF02.DBF");
}

// A damaged index is set aside and built again from the table: the evaluation stays. An index
// that only does not match (UntrustedIndexIsRebuilt) is no damage and needs no word.
TEST_F(Zemart, DamagedIndexIsSetAsideAndRebuiltFromTheTable) {
    const struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"random bytes", randomBytes(4096)},
        {"empty file", ""},
        {"a text file", "ZEMART index\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tbl::DBCLOSEALL();
        // Removing the table and ZEMDEF01.NTX gives each case fresh records and a free number 01.
        std::filesystem::remove(host("ZEMDEF01.NTX"));
        std::filesystem::remove(host("ZEMART.DBF"));
        tableWith({"300", "100", "200"});
        // The index is overwritten after tableWith closed the files, so the table itself stays
        // sound.
        cwd_.write("drive/DATA/ZEMART.NTX", c.bytes);
        const vok::ZemartOpening opening = openEvaluationTable(kFolder, ZemartOpener::Tables);
        expectOpenAsArt();
        // Order 100, 200, 300 from appends of 300, 100, 200 shows the index was rebuilt from the
        // records.
        EXPECT_EQ(inOrder(), (std::vector<std::string>{"100", "200", "300"}));
        ASSERT_EQ(opening.setAside.size(), 1u);
        EXPECT_EQ(opening.setAside[0].file, "C:\\DATA\\ZEMART.NTX");
        EXPECT_EQ(opening.setAside[0].aside, "C:\\DATA\\ZEMDEF01.NTX");
        EXPECT_EQ(cwd_.read("drive/DATA/ZEMDEF01.NTX"), c.bytes);
        EXPECT_NE(vok::setAsideText(opening.setAside).find("die Auswertung ist erhalten"),
                  std::string::npos);
    }
    // Set-aside files are never overwritten: the next one takes the next free number.
    tbl::DBCLOSEALL();
    // The last case's text index is still in ZEMDEF01.NTX, so this damage must go to 02 and leave
    // 01 as it was.
    cwd_.write("drive/DATA/ZEMART.NTX", randomBytes(2048));
    const vok::ZemartOpening next = openEvaluationTable(kFolder, ZemartOpener::Tables);
    ASSERT_EQ(next.setAside.size(), 1u);
    EXPECT_EQ(next.setAside[0].aside, "C:\\DATA\\ZEMDEF02.NTX");
    EXPECT_EQ(cwd_.read("drive/DATA/ZEMDEF01.NTX"), "ZEMART index\r\n");
}

// No room for a new ZEMART (the file size limit below its header stands in for a full data
// folder): the error says "Datenträger voll", names the table, and that nothing was made of it.
TEST_F(Zemart, AFullDiskStopsTheCreationInPlainWords) {
    std::vector<plat::ErrorInfo> told;
    {
        // The handler records the error and then throws, so the opening leaves by exception after
        // a single report and never retries.
        const plat::ScopedErrorHandler handler([&](const plat::ErrorInfo& e) -> plat::ErrorAction {
            told.push_back(e);
            throw plat::RuntimeError(e);
        });
        // The limit holds only inside this block, so the file checks below run without it.
        const testsupport::FileSizeLimit smallDisk(300);
        EXPECT_THROW(openEvaluationTable(kFolder, ZemartOpener::Tables), plat::RuntimeError);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].description, plat::kDiskFull);
    EXPECT_EQ(told[0].filename, host("ZEMART.DBF").string());
    EXPECT_EQ(
        told[0].unchanged,
        "Die Tabelle wurde nicht angelegt; eine Datei, die schon so hieß, blieb unverändert.");
    EXPECT_FALSE(exists("ZEMART.DBF"));
    // An empty folder shows that neither a partial ZEMART.DBF nor an index was left behind.
    EXPECT_TRUE(std::filesystem::is_empty(host("")));
}

TEST_F(Zemart, PerlReadsTheTableAndItsIndex) {
    // The keys are written unsorted and include ones that start with "-", to test the key order
    // the Perl reader sees.
    tableWith({"4006381333931", "- FOTOARB.I", "100234", "- FOTOARB.II"});
    const auto dump = testsupport::xbaseDump(host("ZEMART.DBF"), host("ZEMART.NTX"));
    EXPECT_EQ(testsupport::xbaseLines(dump, "RECLEN"), std::vector<std::string>{"296"});
    std::vector<std::string> fields;
    for (const auto& f : vok::zemartStructure()) {
        fields.push_back(f.name + " " + f.type + " " + std::to_string(f.width) + " " +
                         std::to_string(f.dec));
    }
    EXPECT_EQ(testsupport::xbaseLines(dump, "FIELD"), fields);
    EXPECT_EQ(testsupport::xbaseLines(dump, "REC").size(), 4u);
    // Keys appear padded to 13 characters and followed by their record number, in byte order: '-'
    // sorts before digits, and "100234" sorts before "4006381333931" because '1' sorts before '4'.
    EXPECT_EQ(testsupport::xbaseLines(dump, "IDX"),
              (std::vector<std::string>{"- FOTOARB.I   2", "- FOTOARB.II  4", "100234        3",
                                        "4006381333931 1"}));
}

}  // namespace
