// The branch registry's texts, folder choice and record moves, on a real FILPFAD.DBF read back
// by Perl XBase.
#include "branches/filrules.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/error/error.h"
#include "platform/table/table.h"
#include "support/temp_cwd.h"
#include "support/xbase_perl.h"

// Passed to posix_spawn so the spawned process inherits this test's environment.
extern char** environ;

namespace {

namespace tbl = plat::table;
using namespace vok::branches;

// The expected strings put the last digit of 7 and of 123 in the same column, so shorter numbers
// are padded on the left.
TEST(RegistryTexts, RecordLineRightAlignsTheNumberInThreePlaces) {
    EXPECT_EQ(recordLine(7, "Pfad VOK-Daten"), "Satz    7    Feld:  Pfad VOK-Daten:");
    EXPECT_EQ(recordLine(123, "Filialnummer"), "Satz  123    Feld:  Filialnummer:");
}

// Below ten characters the width grows by 12 per character (6 gives 72, 9 gives 108); from ten on
// it is a fixed 260, as the value for 80 shows.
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
    // Trailing blanks are cut before the folder goes into the brackets, and the non-ASCII byte
    // comes out as the character shown in the expected text.
    EXPECT_EQ(missingFolderText("C:\\FIL\x84LE  "),
              "der Ordner [ C:\\FILäLE ]  existiert nicht!\n\n       bitte gültigen "
              "Daten-Ordner suchen ... ");
    EXPECT_EQ(deleteQuestion("Filiale Nord   "),
              "wollen Sie Daten-Satz Filiale Nord wirklich löschen ?   ");
    // The trimmed folder gets a backslash and FILPFAD, with no extension.
    EXPECT_EQ(registryPath("C:\\VOK2ZEM   "), "C:\\VOK2ZEM\\FILPFAD");
}

// pickerStart gets the folder, the data folder and a test for existence; the parent of the folder
// wins if it exists, otherwise the trimmed data folder is used.
TEST(RegistryTexts, PickerStartsAboveTheFolderOrInTheDataFolder) {
    // Builds an existence test that reports exactly one folder as present, so each case controls
    // what "exists" means.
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

// Each test gets a new, empty registry file, opened exclusively in the registry area under its
// alias; the destructor closes every area.
class RegistryTable : public ::testing::Test {
  protected:
    RegistryTable() {
        file_ = cwd_.path("FILPFAD.DBF");
        tbl::DBCREATE(file_, registryStructure());
        tbl::DBSELECTAREA(kRegistryArea);
        EXPECT_TRUE(tbl::DBUSEAREA(file_, kRegistryAlias, tbl::OpenMode::Exclusive));
    }
    ~RegistryTable() override { tbl::DBCLOSEALL(); }

    // Numbers and names run from 1 to n; the commit puts them on disk before Perl XBase reads the
    // file.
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
        // Pending writes must reach the file first, or the Perl dump would read stale records.
        tbl::DBCOMMIT();
        std::vector<std::string> out;
        for (const std::string& l : testsupport::xbaseLines(testsupport::xbaseDump(file_), "REC")) {
            // Skips the record number and the deleted flag, the first two space-separated fields
            // of each dump line.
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

// A second call finds the blank record already there and adds none.
TEST_F(RegistryTable, EmptyTableGetsOneBlankRecordOnlyOnce) {
    ensureRecord();
    ensureRecord();
    EXPECT_EQ(numbers(), (std::vector<std::string>{"-"}));
}

TEST_F(RegistryTable, InsertAfterSecondOfFiveMovesTheRestBackInOrder) {
    fill(5);
    tbl::DBGOTO(2);
    // The new blank record becomes current at number 3, and records 3 to 5 move back one place in
    // their order.
    insertBlankAfter();
    EXPECT_EQ(tbl::RECNO(), 3u);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1", "2", "-", "3", "4", "5"}));
}

TEST_F(RegistryTable, InsertAfterTheLastAppendsOneBlank) {
    fill(3);
    tbl::DBGOTO(3);
    insertBlankAfter();
    EXPECT_EQ(tbl::RECNO(), 4u);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1", "2", "3", "-"}));
}

// A disk that fills up while an insert writes: the insert fails with "Datenträger voll", the
// table holds every record as before and stays usable. The file size limit (at the table's
// size) stands in for the full disk.
TEST_F(RegistryTable, AFullDiskDuringAnInsertLosesNothing) {
    fill(20);
    const std::vector<std::string> before = numbers();
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // process.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    // Tries an insert after the first, a middle and the last record.
    for (std::uint32_t at : {1u, 10u, 20u}) {
        SCOPED_TRACE(at);
        tbl::DBGOTO(at);
        rlimit normal{};
        ::getrlimit(RLIMIT_FSIZE, &normal);
        rlimit full = normal;
        // The limit equals the current size, so any write that grows the file fails.
        full.rlim_cur = std::filesystem::file_size(file_);
        ::setrlimit(RLIMIT_FSIZE, &full);
        std::string error;
        try {
            insertBlankAfter();
        } catch (const plat::RuntimeError& e) {
            error = e.info().description;
        }
        ::setrlimit(RLIMIT_FSIZE, &normal);
        EXPECT_EQ(error, "Datenträger voll");
        EXPECT_EQ(tbl::RECNO(), at);
        EXPECT_EQ(numbers(), before);
    }
    ::sigaction(SIGXFSZ, &old, nullptr);
    // Only the table may be left in the folder; any extra file would be a partial copy left by the
    // failed insert.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(cwd_.root()))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"FILPFAD.DBF"}) << "nothing half-written left";
    // With the limit back to normal, the same insert succeeds, so the table is still usable.
    tbl::DBGOTO(20);
    insertBlankAfter();
    EXPECT_EQ(numbers().size(), 21u);
}

TEST_F(RegistryTable, DeleteKeepsTheRecordNumberAndLeavesNoGap) {
    fill(3);
    tbl::DBGOTO(2);
    deleteCurrent();
    EXPECT_EQ(tbl::RECNO(), 2u);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1", "3"}));
    tbl::DBGOTO(2);
    deleteCurrent();
    // Position 2 no longer exists after the second delete, so this call leaves the table alone.
    deleteCurrent();  // at the end: nothing left to delete there
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1"}));
}

// A second process moves the records of 20 branches (insert, delete, over and over) and is
// killed with SIGKILL at a random moment, forty times: after every kill the table opens, and
// Perl XBase finds each branch in it exactly once.
TEST(RegistryKilled, EveryBranchStaysExactlyOnce) {
    testsupport::TempCwd cwd;
    const std::string file = cwd.path("FILPFAD.DBF");
    tbl::DBCREATE(file, registryStructure());
    tbl::DBSELECTAREA(kRegistryArea);
    ASSERT_TRUE(tbl::DBUSEAREA(file, kRegistryAlias, tbl::OpenMode::Exclusive));
    std::multiset<std::string> branches;
    for (int i = 1; i <= 20; ++i) {
        tbl::DBAPPEND();
        tbl::FIELDPUT("FILNAME", plat::Value("Filiale " + std::to_string(i)));
        branches.insert("Filiale " + std::to_string(i));
    }
    // Closed so that the second process can open it exclusively.
    tbl::DBCLOSEAREA();

    // A fixed seed makes the kill moments repeat from run to run.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> delay(0, 40000);  // microseconds after "ready"
    for (int round = 0; round < 40; ++round) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's standard output goes into the pipe, which is how it reports that it is
        // ready.
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        char* argv[] = {const_cast<char*>(REGMOVER_PROGRAM), const_cast<char*>(file.c_str()),
                        nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, REGMOVER_PROGRAM, &fa, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        char ready[6] = {};
        // Six bytes mean the child has the registry open; killing it earlier would not test the
        // moves.
        const bool started = ::read(out[0], ready, 6) == 6;
        ::close(out[0]);
        const int wait = delay(random);
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(started) << "the second process did not open the registry";
        // A child that had already exited was never interrupted mid-move, so that round would
        // prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the second process ended by itself";

        std::multiset<std::string> found;
        for (const std::string& l : testsupport::xbaseLines(testsupport::xbaseDump(file), "REC")) {
            // "recno deleted FILNR|FILNAME|..."; a record marked deleted is gone at the next pack.
            const std::size_t flag = l.find(' ') + 1;
            // Only records whose flag is "0" count; the rest are marked deleted.
            if (l.compare(flag, 2, "0 ") != 0) continue;
            const std::string values = l.substr(flag + 2);
            const std::size_t from = values.find('|') + 1;
            // FILNAME is the second field, between the first and second "|".
            const std::string name = values.substr(from, values.find('|', from) - from);
            // Blank records left by inserts carry no name and are not counted.
            if (!name.empty()) found.insert(name);
        }
        // A multiset, so a branch that appears twice fails as surely as one that is missing.
        ASSERT_EQ(found, branches)
            << "killed " << wait << " µs after round " << round << " started";
        // The table must still open exclusively, so the killed process left nothing that keeps it
        // from opening.
        ASSERT_TRUE(tbl::DBUSEAREA(file, kRegistryAlias, tbl::OpenMode::Exclusive));
        tbl::DBCLOSEAREA();
    }
}

}  // namespace
