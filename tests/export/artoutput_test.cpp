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
    // The dialog's status line, into which its bar writes too (the text as wide as the bar).
    static std::string status() {
        QWidget* dlg = testsupport::shownWindowStartingWith(" Auswertung  Output ");
        if (!dlg) return {};
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (l->width() == 330) return l->text().toStdString();
        return {};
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
    static vok::ExportBranch southBranch() {
        return {"7",
                "Filiale S\x81"
                "d",
                ""};
    }
    void run(bool automatic = false, const vok::ExportBranch& branch = southBranch()) {
        vok::ARTOUTPUT(plat::APPDESKTOP(), nullptr, branch, automatic);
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

// A full disk part-way: the status line says so, a box tells where and that the older export
// stayed; it did, and there is no half file.
TEST_F(ExportDialog, AFailedWriteTellsWhyAndKeepsTheOlderExport) {
    cwd_.write("drive/EXPORT/VOK2ZEM.TXT", "older export\r\n");
    plat::testing::failAtomicWritesAfter(700);
    std::string said;
    exportAndClose(&said);
    plat::setNextAnswer(plat::MBID_OK);
    run();
    EXPECT_EQ(said, "Datei VOK2ZEM.TXT nicht geschrieben: Datenträger voll !");
    EXPECT_EQ(exported(), "older export\r\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(cwd_.path("drive/EXPORT")))
        ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(newBoxes(), 1);
    EXPECT_EQ(plat::lastMessageBox().text,
              "Die Datei  [ C:\\EXPORT\\VOK2ZEM.TXT ]  konnte nicht geschrieben werden:\nder "
              "Datenträger ist voll.\n\nEine ältere Datei dieses Namens blieb unverändert.");
}

// After a run: written at once, no question, closed by itself.
TEST_F(ExportDialog, AutomaticExportWritesAndCloses) {
    const std::string before = vok::currentTime();
    run(true);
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
    run(true);
    EXPECT_EQ(newBoxes(), 1);
    EXPECT_EQ(plat::lastMessageBox().text,
              "Die Datei  [ C:\\EXPORT\\VOK2ZEM.TXT ]  konnte nicht geschrieben werden:\nder "
              "Datenträger ist voll.\n\nEine ältere Datei dieses Namens blieb unverändert.");
    EXPECT_EQ(exported(), file);
}

// A company number or a figure the export cannot carry: a box names it (in the manual export
// too: the status line cannot hold the why), and the older export stays.
TEST_F(ExportDialog, ARefusedExportSaysWhyInABox) {
    struct Case {
        const char* name;
        const char* company;
        double anzal;  // of the second record, "R\x81ckgabe"; 0 leaves it
        bool automatic;
        const char* box;  // how the box begins
    } cases[] = {
        {"company number, F2", "12345", 0, false, "Die ZEM Ges.-Nummer \"12345\" hat 5 Zeichen"},
        {"company number, after a run", "123456", 0, true, "Die ZEM Ges.-Nummer \"123456\""},
        {"quantity, F2", "0815", 100000, false,
         "Artikel 4001234567891 (R\xc3\xbc"
         "ckgabe):\n"},
        {"quantity, after a run", "0815", -10000, true, "Artikel 4001234567891"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cwd_.write("drive/EXPORT/VOK2ZEM.TXT", "older export\r\n");
        vok::settings::set(Text::CompanyNumber, c.company);
        if (c.anzal != 0) {
            tbl::DBGOTO(2);
            tbl::FIELDPUT("ANZAL", plat::Value(c.anzal));
            tbl::DBCOMMIT();
        }
        const int before = plat::messageBoxCount();
        plat::setNextAnswer(plat::MBID_OK);
        std::string said;
        if (!c.automatic) exportAndClose(&said);
        run(c.automatic);
        if (!c.automatic) {
            EXPECT_EQ(said, "Datei VOK2ZEM.TXT nicht geschrieben: Wert passt nicht in die Datei !");
        }
        ASSERT_EQ(plat::messageBoxCount(), before + 1);
        EXPECT_EQ(plat::lastMessageBox().text.rfind(c.box, 0), 0u) << plat::lastMessageBox().text;
        EXPECT_EQ(plat::lastMessageBox().title, "Datensicherung:");
        EXPECT_EQ(exported(), "older export\r\n");
        testsupport::fillZemart("C:\\VOKDATEN\\", rows_, kFrom, kTo);
    }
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

    run(true);  // the automatic export closes without writing
    EXPECT_FALSE(exists("drive/EXPORT/VOK2ZEM.TXT"));
    EXPECT_EQ(newBoxes(), 0);
}

// A branch's export carries the branch's number and name as the registry holds them, and goes
// to the branch's own file name when it has one; the settings' branch, to the settings' name.
TEST_F(ExportDialog, ABranchTakesItsOwnFileName) {
    const vok::ExportBranch north{"00712", plat::PADR("Filiale Nord", 30),
                                  plat::PADR("fil07.txt", 12)};  // upper case by the picture
    run(true, north);
    EXPECT_FALSE(exists("drive/EXPORT/VOK2ZEM.TXT"));
    const std::string file = cwd_.read("drive/EXPORT/FIL07.TXT");
    const std::string want =
        testsupport::expectedFile(rows_, settingsContext(north.number, north.name), plat::today(),
                                  kFrom, kTo, file.substr(54, 5));
    EXPECT_EQ(file, want);
    EXPECT_EQ(file.substr(63 + 20, 23), "007Filiale Nord        ");

    run(true,
        {"8    ", plat::PADR("Filiale Ost", 30), std::string(12, ' ')});  // no name of its own
    EXPECT_NE(exported().substr(63 + 20, 23).find("8  Filiale Ost"), std::string::npos);
    std::filesystem::remove(cwd_.path("drive/EXPORT/VOK2ZEM.TXT"));
    std::filesystem::remove(cwd_.path("drive/EXPORT/FIL07.TXT"));
    vok::settings::set(Text::BranchNumber, "12");
    vok::settings::set(Text::BranchName,
                       "Hauptgesch\x84"
                       "ft");
    run(true, vok::settingsBranch());  // the settings' name, number and file name
    EXPECT_FALSE(exists("drive/EXPORT/FIL07.TXT"));
    EXPECT_EQ(exported().substr(63 + 20, 23),
              "12 Hauptgesch\xe4"
              "ft       ");
}

// The automatic export opens over the new-evaluation dialog, which has a counter line and a bar of
// its own: the export's bar counts in the export's status line, the caller's line and bar stay.
TEST_F(ExportDialog, TheCallersCounterLineAndBarStayAsTheyWere) {
    std::vector<ZemRow> rows = rows_;
    for (int i = 10; i < 25; ++i)  // enough records for the export's bar to write its count
        rows.push_back(
            {" 5", "13", "", "40000000000" + std::to_string(i), "", "Artikel", "", 0, 1, 1});
    testsupport::fillZemart("C:\\VOKDATEN\\", rows, kFrom, kTo);
    plat::Dialog caller(plat::APPDESKTOP(), nullptr, {10, 10}, {400, 100});
    caller.create();
    auto* line = caller.drawingArea()->add<plat::Static>(plat::Pos{10, 60}, plat::Size{370, 18});
    line->caption = "caller";
    line->create();
    auto* bar =
        caller.drawingArea()->add<vok::PROGRESSBAR>(plat::Pos{10, 40}, plat::Size{370, 16}, line);
    bar->create();
    bar->CURRENT(1234);
    std::string said;
    exportAndClose(&said, 20);
    run();
    EXPECT_EQ(said, "Datei VOK2ZEM.TXT im Laufwerk\\Ordner  [C:\\EXPORT]  abgelegt !");
    EXPECT_EQ(line->getCaption(), "caller");
    EXPECT_EQ(bar->drawn(), 1234);
    caller.destroy();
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
