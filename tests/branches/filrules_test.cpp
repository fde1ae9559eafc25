// The branch registry's texts, folder choice and record moves, on a real FILPFAD.DBF read back
// by Perl XBase.
#include "branches/filrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/table/table.h"
#include "support/temp_cwd.h"
#include "support/xbase_perl.h"

namespace {

namespace tbl = plat::table;
using namespace vok::branches;

TEST(RegistryTexts, RecordLineRightAlignsTheNumberInThreePlaces) {
    EXPECT_EQ(recordLine(7, "Pfad VOK-Daten"), "Satz    7    Feld:  Pfad VOK-Daten:");
    EXPECT_EQ(recordLine(123, "Filialnummer"), "Satz  123    Feld:  Filialnummer:");
}

TEST(RegistryTexts, EditWidthFollowsTheValueUpToTenCharacters) {
    EXPECT_EQ(editWidth(0), 0);
    EXPECT_EQ(editWidth(6), 72);
    EXPECT_EQ(editWidth(9), 108);
    EXPECT_EQ(editWidth(10), 260);
    EXPECT_EQ(editWidth(80), 260);
}

TEST(RegistryTexts, MessagesNameWhatTheyAreAbout) {
    EXPECT_EQ(
        missingFolderText(""),
        "der Ordner [  ]  existiert nicht!\n\n       bitte gültigen Daten-Ordner suchen ... ");
    EXPECT_EQ(missingFolderText("C:\\FIL\x84LE  "),
              "der Ordner [ C:\\FILäLE ]  existiert nicht!\n\n       bitte gültigen "
              "Daten-Ordner suchen ... ");
    EXPECT_EQ(deleteQuestion("Filiale Nord   "),
              "wollen Sie Daten-Satz Filiale Nord wirklich löschen ?   ");
    EXPECT_EQ(registryPath("C:\\VOK2ZEM   "), "C:\\VOK2ZEM\\FILPFAD");
}

TEST(RegistryTexts, PickerStartsAboveTheFolderOrInTheDataFolder) {
    const auto only = [](std::string there) {
        return [there](std::string_view f) { return f == there; };
    };
    struct Case {
        const char* folder;
        const char* exists;
        const char* start;
    };
    for (const Case& c : std::vector<Case>{
             {"C:\\FILIALE2\\DATEN", "C:\\FILIALE2", "C:\\FILIALE2"},
             {"C:\\FILIALE2", "C:", "C:"},
             {"FILIALE2", "FILIALE2", "FILIALE2"},  // no "\": the value itself
             {"C:\\WEG\\DATEN", "C:\\FILIALE2", "C:\\VOKDATEN"},
             {"", "C:\\FILIALE2", "C:\\VOKDATEN"},
         }) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(pickerStart(c.folder, "C:\\VOKDATEN   ", only(c.exists)), c.start);
    }
}

class RegistryTable : public ::testing::Test {
  protected:
    RegistryTable() {
        file_ = cwd_.path("FILPFAD.DBF");
        tbl::DBCREATE(file_, registryStructure());
        tbl::DBSELECTAREA(kRegistryArea);
        EXPECT_TRUE(tbl::DBUSEAREA(file_, kRegistryAlias, tbl::OpenMode::Exclusive));
    }
    ~RegistryTable() override { tbl::DBCLOSEALL(); }

    void fill(int n) {
        for (int i = 1; i <= n; ++i) {
            tbl::DBAPPEND();
            tbl::FIELDPUT("FILNR", plat::Value(std::to_string(i)));
            tbl::FIELDPUT("FILNAME", plat::Value("Filiale " + std::to_string(i)));
        }
        tbl::DBCOMMIT();
    }
    // FILNR of every record as Perl XBase reads it, "-" for a blank one.
    std::vector<std::string> numbers() {
        tbl::DBCOMMIT();
        std::vector<std::string> out;
        for (const std::string& l : testsupport::xbaseLines(testsupport::xbaseDump(file_), "REC")) {
            const std::string values = l.substr(l.find(' ', l.find(' ') + 1) + 1);
            const std::string nr = values.substr(0, values.find('|'));
            out.push_back(nr.find_first_not_of(' ') == std::string::npos ? "-" : nr);
        }
        return out;
    }

    testsupport::TempCwd cwd_;
    std::string file_;
};

TEST_F(RegistryTable, NewTableHasTheWrittenDownLayout) {
    const auto dump = testsupport::xbaseDump(file_);
    EXPECT_EQ(testsupport::xbaseLines(dump, "FIELD"),
              (std::vector<std::string>{"FILNR C 4 0", "FILNAME C 30 0", "ZEMNUM C 6 0",
                                        "FILPFAD C 80 0", "OUTPUT C 12 0"}));
}

TEST_F(RegistryTable, EmptyTableGetsOneBlankRecordOnlyOnce) {
    ensureRecord();
    ensureRecord();
    EXPECT_EQ(numbers(), (std::vector<std::string>{"-"}));
}

TEST_F(RegistryTable, InsertAfterSecondOfFiveMovesTheRestBackInOrder) {
    fill(5);
    tbl::DBGOTO(2);
    insertBlankAfter(cwd_.path("TEMPDICT.DBF"));
    EXPECT_EQ(tbl::RECNO(), 3u);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1", "2", "-", "3", "4", "5"}));
    EXPECT_TRUE(std::filesystem::exists(cwd_.path("TEMPDICT.DBF")));
}

TEST_F(RegistryTable, InsertAfterTheLastAppendsOneBlank) {
    fill(3);
    tbl::DBGOTO(3);
    insertBlankAfter(cwd_.path("TEMPDICT.DBF"));
    EXPECT_EQ(tbl::RECNO(), 4u);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1", "2", "3", "-"}));
}

TEST_F(RegistryTable, DeleteKeepsTheRecordNumberAndLeavesNoGap) {
    fill(3);
    tbl::DBGOTO(2);
    deleteCurrent();
    EXPECT_EQ(tbl::RECNO(), 2u);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1", "3"}));
    tbl::DBGOTO(2);
    deleteCurrent();
    deleteCurrent();  // at the end: nothing left to delete there
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1"}));
}

}  // namespace
