// The evaluation table ZEMART: its creation and the rules by which it is opened.
#include "evaltable/artcreate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/table/ntx.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "support/temp_cwd.h"
#include "support/xbase_perl.h"

namespace {

namespace tbl = plat::table;
using vok::openEvaluationTable;
using vok::ZemartOpener;

constexpr const char* kFolder = "C:\\DATA\\";

class Zemart : public ::testing::Test {
  protected:
    Zemart() {
        cwd_.mkdirs("drive/DATA");
        cwd_.mapDrive('c', "drive");
    }
    ~Zemart() override { tbl::DBCLOSEALL(); }

    std::filesystem::path host(const std::string& name) const {
        return cwd_.path("drive/DATA/" + name);
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }
    static ino_t inode(const std::filesystem::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // ZEMART with these article numbers, its index left as the opening built it, all closed.
    void tableWith(const std::vector<std::string>& articles) {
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
        tbl::DBSELECTAREA(vok::kArtArea);
        for (tbl::DBGOTOP(); !tbl::DBEOF(); tbl::DBSKIP()) {
            out.push_back(plat::TRIM(tbl::FIELDGET("ARTNR").text()));
        }
        return out;
    }

    static void expectOpenAsArt() {
        EXPECT_EQ(tbl::SELECT(), vok::kArtArea);
        ASSERT_TRUE(tbl::USED());
        EXPECT_EQ(tbl::ALIAS(), "ART");
        EXPECT_EQ(tbl::ORDNUMBER(), 1);
        EXPECT_EQ(tbl::INDEXKEY(1), "(ART->ARTNR)");
    }

    testsupport::TempCwd cwd_;
};

TEST_F(Zemart, StructureHasTwentyFieldsInRecordsOf296Bytes) {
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

TEST_F(Zemart, StaleIndexWithoutTableIsReplaced) {
    tableWith({"B", "A", "C"});
    std::filesystem::remove(host("ZEMART.DBF"));
    openEvaluationTable(kFolder, ZemartOpener::Tables);
    expectOpenAsArt();
    EXPECT_EQ(tbl::LASTREC(), 0u);
    EXPECT_TRUE(inOrder().empty());
    tbl::DBCLOSEALL();
    EXPECT_EQ(tbl::NtxFile::open(host("ZEMART.NTX"), tbl::NtxFile::Mode::ReadOnly)->keyCount(), 0u);
}

TEST_F(Zemart, MissingIndexIsBuiltFromTheRecords) {
    tableWith({"300", "100", "200"});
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
    EXPECT_EQ(inode(host("ZEMART.NTX")), before);
    EXPECT_EQ(inOrder(), (std::vector<std::string>{"100", "200", "300"}));
}

// Our own index is rebuilt whenever it cannot be trusted; the back office's are never touched.
TEST_F(Zemart, UntrustedIndexIsRebuiltWithoutAMessage) {
    struct Case {
        const char* name;
        void (*spoil)(const std::filesystem::path& dir);
    };
    const Case cases[] = {
        {"truncated",
         [](const std::filesystem::path& d) {
             std::filesystem::resize_file(d / "ZEMART.NTX", 700);
         }},
        {"garbage",
         [](const std::filesystem::path& d) {
             std::filesystem::resize_file(d / "ZEMART.NTX", 0);
             std::filesystem::resize_file(d / "ZEMART.NTX", 4096);
         }},
        {"records added behind its back",
         [](const std::filesystem::path& d) {
             auto t = tbl::DbfFile::open(d / "ZEMART.DBF", tbl::OpenMode::Exclusive);
             t->append();
             t->put(t->fieldIndex("ARTNR"), plat::Value("050"));
             t->flush();
         }},
        {"record changed behind its back",
         [](const std::filesystem::path& d) {
             auto t = tbl::DbfFile::open(d / "ZEMART.DBF", tbl::OpenMode::Exclusive);
             t->load(1);
             t->put(t->fieldIndex("ARTNR"), plat::Value("050"));
             t->flush();
         }},
        {"other key",
         [](const std::filesystem::path& d) {
             tbl::DBSELECTAREA(1);
             tbl::DBUSEAREA(d / "ZEMART.DBF", "X", tbl::OpenMode::Exclusive);
             tbl::DBCREATEINDEX(d / "ZEMART.NTX", "AGRUP");
             tbl::DBCLOSEALL();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(host("ZEMART.DBF"));
        tableWith({"300", "100", "200"});
        c.spoil(host(""));
        openEvaluationTable(kFolder, ZemartOpener::Tables);
        expectOpenAsArt();
        const auto order = inOrder();
        EXPECT_EQ(order.size(), tbl::LASTREC());
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        tbl::DBCLOSEALL();
    }
}

std::vector<tbl::FieldSpec> oldLayout() {
    std::vector<tbl::FieldSpec> f;
    for (const auto& s : vok::zemartStructure()) {
        if (s.name != "STEUER") f.push_back(s);
    }
    return f;
}

// Every reader relies on the 20 fields: any other structure is replaced by an empty table of ours.
TEST_F(Zemart, ATableNotOfOurLayoutIsReplacedByTheTableOpening) {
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
        tbl::DBCREATE(host("ZEMART.DBF"), c.fields);
        {
            auto t = tbl::DbfFile::open(host("ZEMART.DBF"), tbl::OpenMode::Exclusive);
            t->append();
            t->flush();
        }
        EXPECT_EQ(openEvaluationTable(kFolder, ZemartOpener::Tables), vok::ZemartOpen::Opened);
        expectOpenAsArt();
        EXPECT_TRUE(vok::zemartLayoutMatches(tbl::currentArea().table()));
        EXPECT_EQ(tbl::LASTREC(), 0u);
    }
}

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
    tbl::ORDSETFOCUS(0);
    tbl::DBGOTO(2);
    tbl::DBSELECTAREA(1);
    openEvaluationTable("C:\\NOWHERE\\", ZemartOpener::Printer);
    EXPECT_EQ(tbl::SELECT(), vok::kArtArea);
    EXPECT_EQ(tbl::ORDNUMBER(), 0);
    EXPECT_EQ(tbl::RECNO(), 2u);
}

TEST_F(Zemart, ArtcreateLeavesAnExistingFileAndAreaFifteenEmpty) {
    tableWith({"300", "100"});
    const std::string before = cwd_.read("drive/DATA/ZEMART.DBF");
    openEvaluationTable(kFolder, ZemartOpener::Tables);
    vok::ARTCREATE(kFolder);
    EXPECT_EQ(tbl::SELECT(), vok::kArtArea);
    EXPECT_FALSE(tbl::USED());
    EXPECT_EQ(cwd_.read("drive/DATA/ZEMART.DBF"), before);
}

TEST_F(Zemart, PerlReadsTheTableAndItsIndex) {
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
    EXPECT_EQ(testsupport::xbaseLines(dump, "IDX"),
              (std::vector<std::string>{"- FOTOARB.I   2", "- FOTOARB.II  4", "100234        3",
                                        "4006381333931 1"}));
}

}  // namespace
