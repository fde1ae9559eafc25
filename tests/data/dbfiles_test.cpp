// DBFILES and OPENFILES: which tables end up open, and the messages for what is missing.
#include "data/dbfiles.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/opening_fixture.h"
#include "evaltable/artcreate.h"
#include "platform/error/error.h"
#include "platform/gui/controls.h"
#include "support/scratch_dir.h"
#include "support/xbase_perl.h"

namespace {

using testsupport::OpeningTest;
namespace tbl = plat::table;

// This hint closes every expected box text about a missing, faulty or held file.
const std::string kReorg = "\r\r       starten Sie zuerst  [VOK]  zur Reorganisation";

// Each row describes one opening of a fresh back office. setup damages it first, central is passed
// to DBFILES, and mainJournal sets the main-journal flag. result is what DBFILES must return, and
// areas are the work areas left open afterwards.
struct Case {
    const char* name;
    // An empty setup leaves the freshly written back office untouched.
    std::function<void(OpeningTest&)> setup;
    bool central;
    bool mainJournal;
    bool result;
    // This is compared as a whole vector with openAreas(), so one extra or missing area fails the
    // case.
    std::vector<int> areas;
    std::string box;  // text of the one message box, "" for none
};

class Dbfiles : public OpeningTest {};

TEST_F(Dbfiles, OpensWhatIsThereAndReportsWhatIsNot) {
    // rm, cp and rekey return closures so each table row holds only its arguments. The closures
    // run against the fixture inside the loop, after the back office is rewritten.
    const auto rm = [](const char* file) { return [file](OpeningTest& t) { t.remove(file); }; };
    const auto cp = [](const char* from, const char* to) {
        return [from, to](OpeningTest& t) { t.copy(from, to); };
    };
    // Rebuilds an index over the given table with another key, so the file exists but its key is
    // not the one DBFILES opens it with.
    const auto rekey = [](const char* table, const char* index, const char* key) {
        return [=](OpeningTest& t) { demo::buildIndex(t.data(table), t.data(index), key); };
    };
    // Builds the expected box text for a file under C:\VOKDATEN that is missing or does not fit
    // its table.
    const auto faulty = [](const char* file) {
        return "Datei  [ C:\\VOKDATEN\\" + std::string(file) + " ]  fehlt oder fehlerhaft!" +
               kReorg;
    };
    // An index of another table under a journal's name (the till journal's, the store's) is faulty
    // and never walked: its key names a field the table lacks, or it does not match the table.
    // clang-format off
    const std::vector<Case> cases = {
        // name                                   setup                         central mainJ  result areas                 box
        {"complete",                               {},                           false, false, true,  {3, 4, 6, 15, 17},    ""},
        {"main journal asked for",                 {},                           false, true,  true,  {3, 4, 6, 7, 15, 17}, ""},
        {"no delivery notes",                      rm("LIEFER.DBF"),             false, false, true,  {3, 4, 6, 15},        ""},
        {"no store",                               rm("MLAGER.DBF"),             false, false, true,  {3, 6, 15, 17},       ""},
        {"central mode without ZLAGER",            rm("ZLAGER.DBF"),             true,  false, true,  {3, 6, 15, 17},       ""},
        {"no till journal index",                  rm("KDAT.NTX"),               false, false, false, {4, 15},              faulty("KDAT.NTX")},
        {"till journal index of the invoices",     cp("RDDAT.NTX", "KDAT.NTX"),  false, false, false, {4, 15},              faulty("KDAT.NTX")},
        {"invoice index of the delivery notes",    cp("LDAT.NTX", "RDDAT.NTX"),  false, false, true,  {3, 4, 6, 15, 17},    ""},
        {"store index of the till journal",        cp("KDAT.NTX", "MLAGER.NTX"), false, false, true,  {3, 6, 15, 17},       faulty("MLAGER.NTX")},
        {"till journal index on the article",      rekey("KJOURN.DBF", "KDAT.NTX", "ARTNR"), false, false, false, {4, 15}, faulty("KDAT.NTX")},
        {"store index on the store text",          rekey("MLAGER.DBF", "MLAGER.NTX", "TEX1"), false, false, true, {3, 6, 15, 17}, faulty("MLAGER.NTX")},
        {"no invoice index",                       rm("RDDAT.NTX"),              false, false, false, {4, 6, 15},           faulty("RDDAT.NTX")},
        {"no delivery-note index",                 rm("LDAT.NTX"),               false, false, false, {3, 4, 6, 15},        faulty("LDAT.NTX")},
        {"no store index",                         rm("MLAGER.NTX"),             false, false, true,  {3, 6, 15, 17},       faulty("MLAGER.NTX")},
        {"no main journal index",                  rm("HJOURN.NTX"),             false, true,  true,  {3, 4, 6, 15, 17},    faulty("HJOURN.NTX")},
        {"main journal not asked for and missing", rm("HJOURN.DBF"),             false, false, true,  {3, 4, 6, 15, 17},    ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // All rows share one test body, so the trace names the row in any failure.
        SCOPED_TRACE(c.name);
        // The back office is written anew for each row, so one row's damage never reaches the
        // next.
        writeBackOffice("VOKDATEN");
        if (c.setup) c.setup(*this);
        set(vok::settings::Flag::MainJournal, c.mainJournal);
        // Boxes are counted from here, so only those raised by this DBFILES call are judged.
        const int before = plat::messageBoxCount();
        // The answer is preset only when a box is expected, so the box can be answered and DBFILES
        // can go on.
        if (!c.box.empty()) plat::setNextAnswer(plat::MBID_OK);
        EXPECT_EQ(vok::DBFILES(true, "C:\\VOKDATEN", c.central), c.result);
        EXPECT_EQ(openAreas(), c.areas);
        if (c.box.empty()) {
            EXPECT_EQ(plat::messageBoxCount(), before);
        } else {
            ASSERT_EQ(plat::messageBoxCount(), before + 1);
            EXPECT_EQ(plat::lastMessageBox().text, c.box);
            EXPECT_EQ(plat::lastMessageBox().title, "Fehler");
            // Every error box checked in these tests carries this same style value.
            EXPECT_EQ(plat::lastMessageBox().style, 69680);
        }
        // All areas are closed so the next row starts from none open.
        tbl::DBCLOSEALL();
    }
}

TEST_F(Dbfiles, TablesSitInTheirAreasWithTheirIndexes) {
    // The path here ends in a backslash and central mode is on. The list below shows area 4
    // holding ZLAGER as D1; in the table above, area 4 closes when MLAGER.DBF is missing outside
    // central mode and when ZLAGER.DBF is missing in central mode.
    EXPECT_TRUE(vok::DBFILES(true, "C:\\VOKDATEN\\", true));
    const struct {
        int area;
        const char* alias;
        const char* file;
        const char* key;
    } want[] = {{6, "F1", "KJOURN.DBF", "DTOS(KDAT)"},
                {3, "C1", "RECHDAT.DBF", "DTOS(DATUM)"},
                {17, "L1", "LIEFER.DBF", "DTOS(DATUM)"},
                {4, "D1", "ZLAGER.DBF", "ARTNUM"},
                {15, "ART", "ZEMART.DBF", "(ART->ARTNR)"}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.alias);
        tbl::DBSELECTAREA(w.area);
        EXPECT_EQ(tbl::ALIAS(), w.alias);
        EXPECT_EQ(tableIn(w.area), w.file);
        // Each table is expected with exactly one order, and that order is the active one.
        EXPECT_EQ(tbl::ORDNUMBER(), 1);
        EXPECT_EQ(tbl::INDEXKEY(1), w.key);
    }
}

TEST_F(Dbfiles, WithoutJournalsOnlyTheEvaluationTableOpens) {
    // Without journals DBFILES returns false, yet the evaluation table in area 15 still opens and
    // no box appears.
    EXPECT_FALSE(vok::DBFILES(false, "C:\\VOKDATEN", false));
    EXPECT_EQ(openAreas(), std::vector<int>{15});
    EXPECT_EQ(newBoxes(), 0);
}

TEST_F(Dbfiles, DataPathPanelShowsTheSetting) {
    plat::Dialog main(plat::APPDESKTOP(), nullptr, {0, 0}, {200, 100});
    main.create();
    auto* pfad = main.drawingArea()->add<plat::Static>(plat::Pos{2, 2}, plat::Size{173, 20});
    pfad->create();
    // The static is registered under the public name oPfad, which DBFILES looks up. Its caption
    // then shows the data path with a leading space.
    plat::declarePublicObject("oPfad", pfad);
    vok::DBFILES(false, "C:\\VOKDATEN", false);
    EXPECT_EQ(pfad->getCaption(), " C:\\VOKDATEN");
}

TEST_F(Dbfiles, TableHeldByAnotherProgramIsReported) {
    for (const char* table : {"KJOURN", "RECHDAT"}) {
        SCOPED_TRACE(table);
        // The holder keeps the table open in another program for this iteration only. DBFILES
        // reports it, returns false and leaves the table's area (6 for KJOURN, 3 for RECHDAT)
        // empty.
        testsupport::TableHolder holder(HOLDTABLE_PROGRAM, data(std::string(table) + ".DBF"));
        plat::setNextAnswer(plat::MBID_OK);
        EXPECT_FALSE(vok::DBFILES(true, "C:\\VOKDATEN", false));
        EXPECT_EQ(plat::lastMessageBox().text, "Datei  [ C:\\VOKDATEN\\" + std::string(table) +
                                                   ".DBF ]  konnte nicht göffnet werden!" + kReorg);
        EXPECT_EQ(plat::lastMessageBox().style, 69680);
        EXPECT_EQ(tableIn(std::string(table) == "KJOURN" ? 6 : 3), "");
        tbl::DBCLOSEALL();
    }
}

// Another VOK->ZEM with its own working folder on this data folder holds ZEMART: a German box
// says so, no runtime error, nothing of ZEMART changes, and no run can start on it.
TEST_F(Dbfiles, ZemartHeldByAnotherVokZemIsToldInGerman) {
    // One opening and closing comes first, so the bytes read next are those of ZEMART.DBF as
    // DBFILES leaves it.
    vok::DBFILES(false, "C:\\VOKDATEN", false);
    tbl::DBCLOSEALL();
    const std::string before = testsupport::readFile(data("ZEMART.DBF"));
    testsupport::TableHolder holder(HOLDTABLE_PROGRAM, data("ZEMART.DBF"));
    std::vector<std::string> errors;
    // Any runtime error is recorded and rethrown, so it fails the test instead of being passed
    // over.
    const plat::ScopedErrorHandler box([&](const plat::ErrorInfo& e) -> plat::ErrorAction {
        errors.push_back(plat::describe(e));
        throw plat::RuntimeError(e);
    });
    // Both with and without journals, the held ZEMART gives exactly one in-use box, a false result
    // and an empty area 15.
    for (bool journals : {false, true}) {
        SCOPED_TRACE(journals);
        const int boxes = plat::messageBoxCount();
        plat::setNextAnswer(plat::MBID_OK);
        EXPECT_FALSE(vok::DBFILES(journals, "C:\\VOKDATEN", false));
        EXPECT_EQ(plat::messageBoxCount(), boxes + 1);
        EXPECT_EQ(plat::lastMessageBox().text, vok::inUseText("C:\\VOKDATEN\\"));
        EXPECT_EQ(tableIn(15), "");
    }
    // front() is only evaluated when the expectation fails, that is when errors is not empty.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // A byte-for-byte comparison shows DBFILES wrote nothing into the held table.
    EXPECT_EQ(testsupport::readFile(data("ZEMART.DBF")), before);
}

// A damaged ZEMART (ours, rebuilt by every run) no longer stops every opening with a runtime
// error: the box says in German which file was set aside under which name, and the tables open.
TEST_F(Dbfiles, DamagedZemartIsSetAsideAndToldInGerman) {
    // Plain text in place of the table cannot pass as a dBASE III file.
    testsupport::writeFile(data("ZEMART.DBF"), "Das ist keine Tabelle, nur ein Text.\r\n");
    const int boxes = plat::messageBoxCount();
    plat::setNextAnswer(plat::MBID_OK);
    // The opening still succeeds: the damaged file is moved aside and ZEMART opens in area 15.
    EXPECT_TRUE(vok::DBFILES(true, "C:\\VOKDATEN", false));
    EXPECT_EQ(plat::messageBoxCount(), boxes + 1);
    EXPECT_EQ(plat::lastMessageBox().title, vok::kSetAsideTitle);
    const std::string text = plat::lastMessageBox().text;
    EXPECT_NE(text.find("[ C:\\VOKDATEN\\ZEMART.DBF ]  ist beschädigt:\rKeine dBASE-III-Tabelle"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[ C:\\VOKDATEN\\ZEMDEF01.DBF ]  beiseitegelegt"), std::string::npos);
    // The set-aside file keeps the damaged content unchanged.
    EXPECT_EQ(testsupport::readFile(data("ZEMDEF01.DBF")),
              "Das ist keine Tabelle, nur ein Text.\r\n");
    EXPECT_EQ(tableIn(15), "ZEMART.DBF");
}

// A damaged index of the back office goes to the error handler; when that lets it pass, the
// table counts as having no index.
TEST_F(Dbfiles, DamagedIndexPassedByTheHandlerCountsAsFaulty) {
    // Cutting the index to 100 bytes damages it while leaving the file in place.
    std::filesystem::resize_file(data("KDAT.NTX"), 100);
    {
        // Ignorable errors are let pass and all others are thrown. The handler ends with this
        // block, before the checks below.
        const plat::ScopedErrorHandler ignore([](const plat::ErrorInfo& e) {
            return e.canIgnore ? plat::ErrorAction::Ignore : throw plat::RuntimeError(e);
        });
        plat::setNextAnswer(plat::MBID_OK);
        EXPECT_FALSE(vok::DBFILES(true, "C:\\VOKDATEN", false));
    }
    // Damage the handler let pass gives the same box as a missing index, and the till journal's
    // area 6 stays closed.
    EXPECT_EQ(plat::lastMessageBox().text,
              "Datei  [ C:\\VOKDATEN\\KDAT.NTX ]  fehlt oder fehlerhaft!" + kReorg);
    EXPECT_EQ(tableIn(6), "");
}

TEST_F(Dbfiles, LocalIndexesAreBuiltInTheProgramFolder) {
    set(vok::settings::Flag::LocalIndexes, true);
    for (const char* f : {"KDAT.NTX", "RDDAT.NTX", "LDAT.NTX", "MLAGER.NTX"}) remove(f);
    EXPECT_TRUE(vok::DBFILES(true, "C:\\VOKDATEN", false));
    EXPECT_EQ(newBoxes(), 0);
    const struct {
        int area;
        const char* index;
        const char* key;
        const char* table;
    } want[] = {{6, "KDAT.NTX", "DTOS(F1->KDAT)", "KJOURN.DBF"},
                {3, "RDDAT.NTX", "DTOS(C1->DATUM)", "RECHDAT.DBF"},
                {17, "LDAT.NTX", "DTOS(L1->DATUM)", "LIEFER.DBF"},
                {4, "MLAGER.NTX", "ARTNUM", "MLAGER.DBF"}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.index);
        tbl::DBSELECTAREA(w.area);
        EXPECT_EQ(tbl::INDEXKEY(1), w.key);
        EXPECT_TRUE(std::filesystem::exists(cwd_.path(w.index)));
        // The data folder never receives a copy of the built index.
        EXPECT_FALSE(std::filesystem::exists(data(w.index)));
    }
    tbl::DBCLOSEALL();

    // The independent reader finds every record of the till journal in date order.
    const auto dump = testsupport::xbaseDump(data("KJOURN.DBF"), cwd_.path("KDAT.NTX"));
    const auto recs = testsupport::xbaseLines(dump, "REC");
    const auto idx = testsupport::xbaseLines(dump, "IDX");
    ASSERT_EQ(idx.size(), recs.size());
    std::string last;
    // The vector is one longer so the 1-based record numbers index it directly.
    std::vector<bool> seen(recs.size() + 1);
    for (const auto& line : idx) {
        // Each index line holds an 8-character key, a space, then the record number.
        const std::string key = line.substr(0, 8);
        const std::size_t recno = std::stoul(line.substr(9));
        ASSERT_TRUE(recno >= 1 && recno <= recs.size());
        EXPECT_FALSE(seen[recno]);
        seen[recno] = true;
        // Keys must never decrease, which is what date order means here.
        EXPECT_GE(key, last);
        last = key;
        // REC <recno> <deleted> <KDAT>|...
        const std::string& rec = recs[recno - 1];
        // xbaseLines drops the tag, so skipping past the record number and the deleted flag
        // reaches the record's KDAT. It must equal the index key.
        EXPECT_EQ(rec.substr(rec.find(' ', rec.find(' ') + 1) + 1, 8), key);
    }
}

TEST_F(Dbfiles, BranchRegistryStaysOpenOnItsRecord) {
    // Three branches are written to the registry, which is opened exclusively in its own area and
    // placed on record 2.
    demo::writeBranchRegistry(cwd_.path(""), {{"01", "A", "1", "C:\\VOKDATEN", ""},
                                              {"02", "B", "2", "C:\\VOKDATEN", ""},
                                              {"03", "C", "3", "C:\\VOKDATEN", ""}});
    tbl::DBSELECTAREA(vok::kAreaFIP);
    ASSERT_TRUE(tbl::DBUSEAREA(cwd_.path("FILPFAD.DBF"), "FIP", tbl::OpenMode::Exclusive));
    tbl::DBGOTO(2);
    EXPECT_TRUE(vok::DBFILES(true, "C:\\VOKDATEN", false));
    // Neither opening closes the registry or moves it off record 2, whether it succeeds or fails.
    EXPECT_FALSE(vok::DBFILES(false, "C:\\VOKDATEN", false));
    tbl::DBSELECTAREA(vok::kAreaFIP);
    EXPECT_TRUE(tbl::USED());
    EXPECT_EQ(tbl::RECNO(), 2u);
}

}  // namespace
