// The export dialog, driven by keys as a user would: manual, automatic and branch mode, the
// target tests with their boxes, failed writes, the empty table, and the caller's privates.
#include "export/artoutput.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/xbpget.h"
#include "data/dialog_support.h"
#include "data/progressbar.h"
#include "export/exportfile.h"
#include "export/zemart_rows.h"
#include "platform/fs/fs.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/msgbox.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "support/gui_app.h"
#include "support/path_guard.h"
#include "support/scratch_dir.h"
#include "support/temp_cwd.h"
#include "support/watchdog.h"

namespace {

namespace tbl = plat::table;
using testsupport::ZemContext;
using testsupport::ZemRow;
using Text = vok::settings::Text;

const plat::Date kFrom = plat::Date::fromYmd(2026, 11, 1);
const plat::Date kTo = plat::Date::fromYmd(2026, 11, 30);
constexpr int kExclamation = 65584;  // exclamation icon, brought to the foreground

class ExportDialog : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testsupport::startGui(); }

    ExportDialog() : path_(cwd_.path("bin")) {
        cwd_.mkdirs("drive/VOKDATEN");
        cwd_.mkdirs("drive/EXPORT");
        cwd_.mapDrive('c', "drive");
        plat::releaseAllMemvars();
        vok::MEMVARS();
        vok::settings::set(Text::ExportFolder, "C:\\EXPORT");
        vok::settings::set(Text::CustomerName, "Foto M\x81ller");
        vok::settings::set(Text::CompanyNumber, "0815");
        vok::settings::set(Text::CurrencySymbol, "EUR");
        // The mail opener: a stub that writes its arguments, one a line.
        cwd_.mkdirs("bin");
        cwd_.write("bin/xdg-open",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + cwd_.path("args.txt") + "\n");
        ::chmod(cwd_.path("bin/xdg-open").c_str(), 0755);
        rows_ = testsupport::edgeRows();
        testsupport::fillZemart("C:\\VOKDATEN\\", rows_, kFrom, kTo);
        boxes_ = plat::messageBoxCount();
    }
    ~ExportDialog() override {
        plat::testing::failAtomicWritesAfter(std::nullopt);
        tbl::DBCLOSEALL();
        plat::releaseAllMemvars();
    }

    static QString title(long records) { return QString::fromStdString(vok::exportTitle(records)); }
    static QWidget* dialog(long records = 5) { return testsupport::shownWindow(title(records)); }
    static QWindow* win(QWidget* w) { return w->windowHandle(); }
    static QPushButton* button(QWidget* dlg, const QString& caption) {
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text().remove('&') == caption) return b;
        return nullptr;
    }
    // The dialog's entry fields in their order: file name, folder.
    static std::vector<vok::XBPGET*> entries(QWidget* dlg) {
        std::vector<vok::XBPGET*> out;
        for (QWidget* w : dlg->findChildren<QWidget*>()) {
            auto* x = dynamic_cast<vok::XBPGET*>(plat::Window::fromWidget(w));
            if (x && (out.empty() || out.back() != x)) out.push_back(x);
        }
        return out;
    }
    // The dialog's status line (its private OPrgtx).
    static std::string status() {
        auto* s = vok::progressCaption();
        return s ? s->getCaption() : std::string();
    }
    // Runs steps(dialog) once the dialog is up and its loop waits.
    static void whenUp(std::function<void(QWidget*)> steps, long records = 5) {
        testsupport::whenWaiting([records] { return dialog(records) != nullptr; },
                                 [records, steps] { steps(dialog(records)); });
    }
    // F2, then once the status line says how it went: its text into *said, then Esc.
    static void exportAndClose(std::string* said, long records = 5) {
        whenUp(
            [said](QWidget* dlg) {
                QTest::keyClick(win(dlg), Qt::Key_F2);
                testsupport::whenWaiting(
                    [] {
                        const std::string s = status();
                        return s.rfind("Datei", 0) == 0 || s.rfind("Daten-Output", 0) == 0 ||
                               plat::messageBoxCount() > 0;
                    },
                    [dlg, said] {
                        *said = status();
                        QTest::keyClick(win(dlg), Qt::Key_Escape);
                    });
            },
            records);
    }
    void run(bool branch = false, bool automatic = false, const char* no = "7",
             const char* name =
                 "Filiale S\x81"
                 "d") {
        vok::ARTOUTPUT(plat::APPDESKTOP(), no, name, branch, automatic);
    }
    std::string exported(const std::string& rel = "drive/EXPORT/VOK2ZEM.TXT") const {
        return cwd_.read(rel);
    }
    bool exists(const std::string& rel) const { return std::filesystem::exists(cwd_.path(rel)); }
    // What the rows must give, with the time the file's header took (checked against the clock).
    std::string expected(const std::string& file, const ZemContext& ctx, const std::string& before,
                         const std::string& after) const {
        const std::string hhmm = file.size() >= 59 ? file.substr(54, 5) : "";
        EXPECT_TRUE(hhmm == before.substr(0, 5) || hhmm == after.substr(0, 5)) << hhmm;
        return testsupport::expectedFile(rows_, ctx, plat::today(), kFrom, kTo, hhmm);
    }
    ZemContext settingsContext(const std::string& no, const std::string& name) const {
        return {"Foto M\x81ller", no, name, "0815", "EUR"};
    }
    int newBoxes() const { return plat::messageBoxCount() - boxes_; }

    testsupport::TempCwd cwd_;
    testsupport::PathGuard path_;
    std::vector<ZemRow> rows_;
    int boxes_ = 0;
    testsupport::Watchdog watchdog_;
};

TEST_F(ExportDialog, F2WritesTheFileAndEscCloses) {
    tbl::DBGOTO(3);
    std::string said;
    const std::string before = vok::currentTime();
    exportAndClose(&said);
    run();
    const std::string after = vok::currentTime();

    EXPECT_EQ(said, "Datei VOK2ZEM.TXT im Laufwerk\\Ordner  [C:\\EXPORT]  abgelegt !");
    const std::string file = exported();
    EXPECT_EQ(file, expected(file,
                             settingsContext("7",
                                             "Filiale S\x81"
                                             "d"),
                             before, after));
    // ART stays selected, on the record it was on; the settings are untouched.
    EXPECT_EQ(tbl::SELECT(), vok::kArtArea);
    EXPECT_EQ(tbl::RECNO(), 3u);
    EXPECT_EQ(vok::settings::trimmed(Text::ExportFile), "VOK2ZEM.TXT");
    EXPECT_EQ(newBoxes(), 0);
    EXPECT_FALSE(exists("args.txt"));
}

// The dialog as it opens: title, texts, the fields filled from the settings.
TEST_F(ExportDialog, ShowsTheCountAndTheSettings) {
    std::string shown, name, folder;
    whenUp([&](QWidget* dlg) {
        shown = status();
        const auto e = entries(dlg);
        if (e.size() == 2) {
            name = e[0]->editBuffer();
            folder = e[1]->editBuffer();
        }
        QTest::keyClick(win(dlg), Qt::Key_Escape);
    });
    run();
    EXPECT_EQ(shown, "Auswertung mit 5 Sätzen    ");
    EXPECT_EQ(plat::TRIM(name), "VOK2ZEM.TXT");
    EXPECT_EQ(plat::TRIM(folder), "C:\\EXPORT");
    EXPECT_FALSE(exists("drive/EXPORT/VOK2ZEM.TXT"));
}

// A name and folder typed in the dialog (upper case by the picture) serve this export only;
// F2 acts with the focus in the field, the start button as F2 does.
TEST_F(ExportDialog, TypedNameAndFolderForThisExportOnly) {
    cwd_.mkdirs("drive/OTHER");
    std::string said;
    whenUp([&said](QWidget* dlg) {
        const auto e = entries(dlg);
        ASSERT_EQ(e.size(), 2u);
        plat::SETAPPFOCUS(e[0]);
        QTest::keyClick(win(dlg), Qt::Key_Home);
        QTest::keyClick(win(dlg), Qt::Key_Y, Qt::ControlModifier);
        testsupport::typeText(win(dlg), "neu.txt");
        plat::SETAPPFOCUS(e[1]);
        QTest::keyClick(win(dlg), Qt::Key_Home);
        QTest::keyClick(win(dlg), Qt::Key_Y, Qt::ControlModifier);
        testsupport::typeText(win(dlg), "c:\\other");
        QTest::keyClick(win(dlg), Qt::Key_F2);
        testsupport::whenWaiting(
            [] { return status().rfind("Datei", 0) == 0; },
            [dlg, &said] {
                said = status();
                testsupport::clickButton(button(dlg, "Output Start  F2"));
                testsupport::whenWaiting(
                    [] { return status().rfind("Datei", 0) == 0; },
                    [dlg] { testsupport::clickButton(button(dlg, "Beenden   ESC")); });
            });
    });
    run();
    EXPECT_EQ(said, "Datei NEU.TXT im Laufwerk\\Ordner  [C:\\OTHER]  abgelegt !");
    EXPECT_TRUE(exists("drive/OTHER/NEU.TXT"));
    EXPECT_FALSE(exists("drive/EXPORT/VOK2ZEM.TXT"));
    EXPECT_EQ(vok::settings::trimmed(Text::ExportFile), "VOK2ZEM.TXT");
    EXPECT_EQ(vok::settings::trimmed(Text::ExportFolder), "C:\\EXPORT");
}

// Drives A: and B: and missing folders: the box, and nothing written.
TEST_F(ExportDialog, TargetTests) {
    struct Case {
        const char* name;
        const char* folder;
        const char* mapA;  // folder that A: maps to, nullptr: A: unmapped
        const char* box;   // expected box text, nullptr: none
        const char* written;
        const char* status;
    } cases[] = {
        {"A: with a subfolder goes to the root of A:", "A:\\EXPORT\\ZEM", "floppy", nullptr,
         "floppy/VOK2ZEM.TXT", "Datei VOK2ZEM.TXT im Laufwerk\\Ordner  [A:]  abgelegt !"},
        {"A: unmapped", "A:\\", nullptr, "Laufwerk A: ist nicht schreibbereit !", nullptr,
         "Daten-Output nach A:\\  ... "},
        {"A: mapped to a folder that is gone", "A:", "gone",
         "Laufwerk A: ist nicht schreibbereit !", nullptr, "Daten-Output nach A:\\  ... "},
        {"missing folder on D:", "D:\\NOPE", "floppy",
         "Datensicherunspfad  D:\\NOPE  nicht gefunden !   ", nullptr,
         "Auswertung mit 5 Sätzen    "},
    };
    cwd_.mkdirs("ddrive");
    cwd_.mapDrive('d', "ddrive");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(cwd_.path("floppy"));
        std::filesystem::remove(cwd_.path("dosdevices/a:"));
        if (c.mapA) {
            if (std::string(c.mapA) == "floppy") cwd_.mkdirs("floppy");
            cwd_.mapDrive('a', c.mapA);
        }
        vok::settings::set(Text::ExportFolder, c.folder);
        const int before = plat::messageBoxCount();
        if (c.box) plat::setNextAnswer(plat::MBID_OK);
        std::string said;
        exportAndClose(&said);
        run();
        EXPECT_EQ(said, c.status);
        if (c.box) {
            ASSERT_EQ(plat::messageBoxCount(), before + 1);
            EXPECT_EQ(plat::lastMessageBox().text, c.box);
            EXPECT_EQ(plat::lastMessageBox().title, "Datensicherung:");
            EXPECT_EQ(plat::lastMessageBox().style, kExclamation);
            EXPECT_EQ(plat::lastMessageBox().buttons.size(), 1u);
        } else {
            EXPECT_EQ(plat::messageBoxCount(), before);
        }
        if (c.written) {
            EXPECT_FALSE(exported(c.written).empty());
        }
        EXPECT_FALSE(exists("drive/EXPORT/VOK2ZEM.TXT"));
        EXPECT_FALSE(exists("ddrive/VOK2ZEM.TXT"));
    }
}

// A full disk part-way: the status line says so, the older export stays, no half file.
TEST_F(ExportDialog, AFailedWriteTellsWhyAndKeepsTheOlderExport) {
    cwd_.write("drive/EXPORT/VOK2ZEM.TXT", "older export\r\n");
    plat::testing::failAtomicWritesAfter(700);
    std::string said;
    exportAndClose(&said);
    run();
    EXPECT_EQ(said, "Datei VOK2ZEM.TXT nicht geschrieben: Datenträger voll !");
    EXPECT_EQ(exported(), "older export\r\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(cwd_.path("drive/EXPORT")))
        ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(newBoxes(), 0);
}

// After a run: written at once, no question, closed by itself.
TEST_F(ExportDialog, AutomaticExportWritesAndCloses) {
    const std::string before = vok::currentTime();
    run(false, true);
    const std::string after = vok::currentTime();
    const std::string file = exported();
    EXPECT_EQ(file, expected(file,
                             settingsContext("7",
                                             "Filiale S\x81"
                                             "d"),
                             before, after));
    EXPECT_EQ(newBoxes(), 0);
    EXPECT_EQ(dialog(), nullptr);

    // A failure cannot wait in a status line that closes at once: it comes as a box too.
    plat::testing::failAtomicWritesAfter(0);
    plat::setNextAnswer(plat::MBID_OK);
    run(false, true);
    EXPECT_EQ(newBoxes(), 1);
    EXPECT_EQ(plat::lastMessageBox().text,
              "Datei VOK2ZEM.TXT nicht geschrieben: Datenträger voll !");
    EXPECT_EQ(exported(), file);
}

TEST_F(ExportDialog, EmptyTableWritesNothing) {
    tbl::DBZAP();
    std::string shown;
    bool startEnabled = true;
    whenUp(
        [&](QWidget* dlg) {
            shown = status();
            startEnabled = button(dlg, "Output Start  F2")->isEnabled();
            QTest::keyClick(win(dlg), Qt::Key_F2);
            QTest::keyClick(win(dlg), Qt::Key_F3);
            testsupport::whenWaiting([] { return true; },
                                     [dlg] { QTest::keyClick(win(dlg), Qt::Key_Escape); });
        },
        0);
    run();
    EXPECT_EQ(shown, "keine Daten-Auswertung vorhanden!");
    EXPECT_FALSE(startEnabled);
    EXPECT_FALSE(exists("drive/EXPORT/VOK2ZEM.TXT"));
    EXPECT_FALSE(exists("args.txt"));  // F3 started nothing

    run(false, true);  // the automatic export closes without writing
    EXPECT_FALSE(exists("drive/EXPORT/VOK2ZEM.TXT"));
    EXPECT_EQ(newBoxes(), 0);
}

// Branch mode takes the file name from the branch registry's current record when it has one.
TEST_F(ExportDialog, BranchModeTakesTheBranchFileName) {
    const std::filesystem::path registry = cwd_.path("FILPFAD.DBF");
    tbl::DBCREATE(registry, {{"FILNR", 'C', 4},
                             {"FILNAME", 'C', 30},
                             {"ZEMNUM", 'C', 5},
                             {"FILPFAD", 'C', 60},
                             {"OUTPUT", 'C', 12}});
    tbl::DBSELECTAREA(10);
    ASSERT_TRUE(tbl::DBUSEAREA(registry, "FIP", plat::table::OpenMode::Exclusive));
    tbl::DBAPPEND();
    tbl::FIELDPUT("FILNAME", plat::Value("Filiale Nord"));
    tbl::FIELDPUT("ZEMNUM", plat::Value("00712"));
    tbl::FIELDPUT("OUTPUT", plat::Value("fil07.txt"));  // the field's picture makes it upper case
    tbl::DBAPPEND();
    tbl::FIELDPUT("FILNAME", plat::Value("Filiale Ost"));
    tbl::FIELDPUT("ZEMNUM", plat::Value("8"));
    tbl::DBCOMMIT();
    // As the evaluation window calls it, on the registry's record.
    const auto branchRun = [this](std::uint32_t record, bool branch) {
        tbl::DBSELECTAREA("FIP");
        tbl::DBGOTO(record);
        tbl::DBSELECTAREA(vok::kArtArea);
        const vok::ExportBranch b = vok::exportBranch(branch);
        run(branch, true, b.number.c_str(), b.name.c_str());
        tbl::DBSELECTAREA("FIP");
        const std::string no = tbl::FIELDGET("ZEMNUM").text();
        const std::string name = tbl::FIELDGET("FILNAME").text();
        tbl::DBSELECTAREA(vok::kArtArea);
        return std::make_pair(no, name);
    };

    auto [no, name] = branchRun(1, true);
    EXPECT_FALSE(exists("drive/EXPORT/VOK2ZEM.TXT"));
    const std::string file = cwd_.read("drive/EXPORT/FIL07.TXT");
    const std::string want = testsupport::expectedFile(
        rows_, settingsContext(no, name), plat::today(), kFrom, kTo, file.substr(54, 5));
    EXPECT_EQ(file, want);
    EXPECT_EQ(file.substr(63 + 20, 23), "007Filiale Nord        ");

    branchRun(2, true);  // no file name of its own: the settings' one
    EXPECT_NE(exported().substr(63 + 20, 23).find("8  Filiale Ost"), std::string::npos);
    std::filesystem::remove(cwd_.path("drive/EXPORT/VOK2ZEM.TXT"));
    std::filesystem::remove(cwd_.path("drive/EXPORT/FIL07.TXT"));
    vok::settings::set(Text::BranchNumber, "12");
    vok::settings::set(Text::BranchName,
                       "Hauptgesch\x84"
                       "ft");
    branchRun(1, false);  // not in branch mode: the settings' name, number and file name
    EXPECT_FALSE(exists("drive/EXPORT/FIL07.TXT"));
    EXPECT_EQ(exported().substr(63 + 20, 23),
              "12 Hauptgesch\xe4"
              "ft       ");
}

// The dialog's OPrgtx and oProgress are its own; the caller's stay as they were.
TEST_F(ExportDialog, ThePrivatesOfTheCallerStayUntouched) {
    plat::Dialog owner(plat::APPDESKTOP(), nullptr, {10, 10}, {200, 100});
    owner.create();
    auto* text = owner.drawingArea()->add<plat::Static>(plat::Pos{1, 1}, plat::Size{150, 18});
    text->caption = "caller";
    text->create();
    {
        plat::PrivateScope privates;
        vok::declareProgressVars(privates, text);
        privates.declare("oProgress", plat::Value(42));
        std::string inside;
        whenUp([&inside](QWidget* dlg) {
            inside = status();
            QTest::keyClick(win(dlg), Qt::Key_F2);
            testsupport::whenWaiting([] { return status().rfind("Datei", 0) == 0; },
                                     [dlg] { QTest::keyClick(win(dlg), Qt::Key_Escape); });
        });
        run();
        EXPECT_EQ(inside, "Auswertung mit 5 Sätzen    ");
        EXPECT_EQ(vok::progressCaption(), text);
        EXPECT_EQ(text->getCaption(), "caller");
        EXPECT_EQ(plat::memvarGet("oProgress"), plat::Value(42));
    }
    owner.destroy();
}

// F3 hands the intake address to the mail program, as one argument.
TEST_F(ExportDialog, F3StartsTheMailProgram) {
    vok::settings::set(Text::IntakeAddress, "daten@zem-institut.de");
    whenUp([](QWidget* dlg) {
        QTest::keyClick(win(dlg), Qt::Key_F3);
        testsupport::whenWaiting([] { return true; },
                                 [dlg] { QTest::keyClick(win(dlg), Qt::Key_Escape); });
    });
    run();
    for (int i = 0; i < 500 && !exists("args.txt"); ++i) QTest::qWait(10);
    EXPECT_EQ(cwd_.read("args.txt"), "mailto:daten@zem-institut.de\n");
    EXPECT_EQ(newBoxes(), 0);
    EXPECT_FALSE(exists("drive/EXPORT/VOK2ZEM.TXT"));
}

}  // namespace
