// The program's own files under a name that is a second name of another file (a hard link, made
// by whoever may write the folder): nothing the program writes reaches that other file. A file
// written whole takes the name over by rename; a file changed in place is not written through the
// name (it opens for reading only, so the change is refused).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "branches/filrules.h"
#include "common/scratch.h"
#include "evaltable/artcreate.h"
#include "export/exportfile.h"
#include "export/zemart_rows.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/gui/errorbox.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "support/temp_cwd.h"

namespace {

namespace tbl = plat::table;

// These bound the period the ZEMART rows are filled for and the period the export context carries.
const plat::Date kFrom = plat::Date::fromYmd(2026, 5, 1);
const plat::Date kTo = plat::Date::fromYmd(2026, 5, 31);

// Thrown by the error handler so that a write stops at the first error it reports.
struct Refused {};

// Replaced: the program writes a new file and takes the name over, leaving the other file with a
// link count of 1. Refused: the write is refused, or the name still names the other file.
enum class Way { Replaced, Refused };

// The other file's bytes and permissions are compared before and after the program writes.
struct FileState {
    std::string bytes;
    std::filesystem::perms mode;
    bool operator==(const FileState&) const = default;
};

TEST(SecondNames, NothingTheProgramWritesReachesTheOtherFile) {
    testsupport::TempCwd cwd;
    cwd.mapDrive('c', "drive");
    cwd.mapDrive('a', "drive_a");
    cwd.mkdirs("drive_a");
    struct Case {
        const char* name;
        std::string file;                                    // below the working folder
        // make produces the file as the program would have left it; write is the program action
        // under test, given the case's DOS data folder.
        std::function<void(const std::string& dpfad)> make;  // the file as the program left it
        std::function<void(const std::string& dpfad)> write;
        Way way;
    };
    // Shared by the two ZEMART cases: fills the table with edge rows for the period, then closes
    // it.
    const auto zemart = [](const std::string& dpfad) {
        testsupport::fillZemart(dpfad, testsupport::edgeRows(), kFrom, kTo);
        tbl::DBCLOSEALL();
    };
    const std::vector<Case> cases = {
        {"settings", "OLVAPRV.XPF", [](const std::string&) { vok::MEMVARS(); },
         [](const std::string&) {
             vok::settings::set(vok::settings::Text::CustomerName, "Neu");
             EXPECT_TRUE(vok::saveSettings());
         },
         Way::Replaced},
        {"export file", "drive_a/VOK2ZEM.TXT",
         [&](const std::string&) { cwd.write("drive_a/VOK2ZEM.TXT", "older export\r\n"); },
         [&](const std::string& dpfad) {
             testsupport::fillZemart(dpfad, testsupport::edgeRows(), kFrom, kTo);
             const vok::ExportContext ctx{"K", "1", "F", "1", "EUR", kTo};
             EXPECT_EQ(
                 vok::writeExportFile(cwd.path("drive_a/VOK2ZEM.TXT"), ctx, "12:00:00", {}).error,
                 0);
         },
         Way::Replaced},
        {"error log", plat::kErrorLogName,
         [&](const std::string&) { cwd.write(plat::kErrorLogName, "older log\r\n"); },
         [](const std::string&) {
             plat::ErrorInfo info;
             info.subsystem = "BASE";
             info.description = "Probe";
             EXPECT_TRUE(plat::writeErrorLog(info));
         },
         Way::Replaced},
        {"scratch table", "drive/D3/T000.DBF",
         [](const std::string& d) { vok::TEMCREATE(d + "T000.DBF"); },
         [](const std::string& d) { vok::TEMCREATE(d + "T000.DBF"); }, Way::Replaced},
        {"scratch name", "drive/D4/T000.DBF",
         [&](const std::string&) { cwd.write("drive/D4/T000.DBF", ""); },
         [](const std::string& d) {
             // T000.DBF already exists, so the next free scratch name is T001.DBF. The trailing
             // backslash is cut off, so "C:\D4\" is passed as "C:\D4".
             EXPECT_EQ(vok::TEMPFILE(d.substr(0, d.size() - 1), "T", "DBF", 3), "T001.DBF");
         },
         Way::Refused},
        {"branch registry", "drive/D5/FILPFAD.DBF",
         [](const std::string& d) {
             tbl::DBCREATE(plat::resolvePath(d + "FILPFAD.DBF").value(),
                           vok::branches::registryStructure());
         },
         [](const std::string& d) {
             // Opening the registry exclusively and appending to it changes it in place, so this
             // write is expected to be refused.
             tbl::DBUSEAREA(plat::resolvePath(d + "FILPFAD.DBF").value(), "FIP",
                            tbl::OpenMode::Exclusive);
             tbl::DBAPPEND();
             tbl::FIELDPUT(1, plat::Value(std::string("99")));
             tbl::DBCOMMIT();
         },
         Way::Refused},
        {"evaluation table", "drive/D6/ZEMART.DBF", zemart,
         [](const std::string& d) {
             vok::openEvaluationTable(d, vok::ZemartOpener::Tables);
             // Emptying the table in place is expected to be refused.
             tbl::DBZAP();
         },
         Way::Refused},
        {"evaluation index", "drive/D7/ZEMART.NTX", zemart,
         [](const std::string& d) {
             vok::openEvaluationTable(d, vok::ZemartOpener::Tables);
             tbl::DBAPPEND();
             // The appended record changes ZEMART.NTX, which this case expects to be replaced
             // under its name rather than written through.
             tbl::FIELDPUT("ARTNR", plat::Value(std::string("0000000000001")));
             tbl::DBCOMMIT();
         },
         Way::Replaced},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Case i uses folder "C:\Di\", which drive C: maps to drive/Di; for i = 3 that is "C:\D3\"
        // → drive/D3, where the case's file lies.
        const std::string dpfad = "C:\\D" + std::to_string(i) + "\\";
        cwd.mkdirs("drive/D" + std::to_string(i));
        // Memory variables from the previous case are released before make runs.
        plat::releaseAllMemvars();
        c.make(dpfad);
        // Every table is closed so no handle is left open on the file before it is renamed.
        tbl::DBCLOSEALL();
        const std::string name = cwd.path(c.file);
        const std::string other = cwd.path("other" + std::to_string(i));
        ASSERT_TRUE(std::filesystem::exists(name));
        // The made file moves to "other<i>" and becomes 0644, so only the second-name rule, not
        // read-only bits, can keep the program from writing it. It is then hard-linked back under
        // the program's name, which gives the file a link count of 2.
        std::filesystem::rename(name, other);
        std::filesystem::permissions(other, std::filesystem::perms(0644));
        std::filesystem::create_hard_link(other, name);
        const auto stateOf = [&] {
            return FileState{cwd.read("other" + std::to_string(i)),
                             std::filesystem::status(other).permissions()};
        };
        const FileState before = stateOf();

        bool refused = false;
        {
            // For the duration of the write, any error the platform reports becomes a thrown
            // Refused; a RuntimeError counts as a refusal too.
            const plat::ScopedErrorHandler refuse(
                [](const plat::ErrorInfo&) -> plat::ErrorAction { throw Refused{}; });
            try {
                c.write(dpfad);
            } catch (const Refused&) {
                refused = true;
            } catch (const plat::RuntimeError&) {
                refused = true;
            }
        }
        tbl::DBCLOSEALL();
        // In every case, the other file's bytes and permissions must stay as they were.
        EXPECT_TRUE(stateOf() == before) << "the other file was changed";
        // A replaced name must exist as a file of its own, and the other file must be left with
        // its single name.
        if (c.way == Way::Replaced) {
            EXPECT_FALSE(refused);
            EXPECT_TRUE(std::filesystem::exists(name));
            EXPECT_FALSE(std::filesystem::equivalent(name, other));
            EXPECT_EQ(std::filesystem::hard_link_count(other), 1u);
        } else {
            // Either an error stopped the write, or the name still leads to the untouched other
            // file.
            EXPECT_TRUE(refused || std::filesystem::equivalent(name, other));
        }
    }
}

}  // namespace
