// Every dialog under the one loop's error rule: a runtime error raised inside the dialog is
// reported and dropped, the dialog stays open, and once it is closed the main window is enabled
// and the focus is back where it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>
#include <string>

#include "branches/fildir.h"
#include "branches/filedit.h"
#include "branches/filrules.h"
#include "common/adrmemo.h"
#include "data/dbfiles.h"
#include "data/dialog_support.h"
#include "data/iffile.h"
#include "demo/backoffice.h"
#include "evaluation/dictedit.h"
#include "export/artoutput.h"
#include "frame/aboutbox.h"
#include "frame/appsys.h"
#include "frame/localpars.h"
#include "frame/mainwindow.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/memvar/memvar.h"
#include "platform/print/print.h"
#include "platform/table/table.h"
#include "print/bsprlist.h"
#include "resources/images.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "support/gui_app.h"
#include "support/temp_cwd.h"

namespace {

namespace tbl = plat::table;
using Text = vok::settings::Text;

// A dialog of the program: how to open it (returns when it has ended), the start of its title,
// the window it is opened from (empty: started directly), and the key that closes it.
struct DialogCase {
    // Each case is named by this in the test names that the generator on the last line builds and
    // in failure output (via PrintTo), so it must be a valid test name and unique among the cases.
    const char* name;
    // Runs the dialog and returns only after it has ended, so the test queues every step it takes
    // inside the dialog before calling this.
    std::function<void()> open;
    // Matched as a prefix of the window title. A prefix shared with another visible window can
    // pick the wrong one.
    QString title;
    QString from;  // a window whose loop waits first; F2 there opens the dialog
    // Escape unless a case names another key; the FileError case closes with Return.
    Qt::Key close = Qt::Key_Escape;
};

// Lets gtest print a case by its name in failure messages, instead of the raw bytes of the struct
// and its std::function.
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

// Returns the first visible top-level widget in Qt's list whose title starts with the prefix, or
// nullptr when none does.
QWidget* shownStartingWith(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(title)) return w;
    return nullptr;
}

// Raises a runtime error inside the dialog: a control of its own whose key handling fails.
void raiseInside(QWidget* top) {
    // Only a plat::Dialog gives a drawing area to add the probe to; for any other window the
    // assertion fails and this function returns without raising anything.
    auto* dlg = dynamic_cast<plat::Dialog*>(plat::Window::fromWidget(top));
    ASSERT_NE(dlg, nullptr);
    auto* probe = dlg->drawingArea()->add<plat::Static>(plat::Pos{0, 0}, plat::Size{1, 1},
                                                        plat::PresParam{}, false);
    // Created before the event is posted, so the probe exists when the dialog's loop delivers the
    // key.
    probe->create();
    // The failing key handler raises a runtime error with its subsystem, general code and
    // description filled in.
    probe->keyboardCallback = [](int) {
        plat::ErrorInfo info;
        info.subsystem = "DBFNTX";
        info.genCode = plat::gencode::kCorrupt;
        info.description = "Datei beschädigt";
        plat::raiseError(info);
    };
    // Posted, not called: the error arises only when the dialog's own loop takes this F12 event,
    // which is the path the error rule covers.
    plat::POSTAPPEVENT(plat::EVT_KEYBOARD, plat::KEY_F12, {}, probe);
}

class DialogErrors : public ::testing::TestWithParam<DialogCase> {
  protected:
    // The GUI is started once for the whole suite, not once per case.
    static void SetUpTestSuite() { testsupport::startGui(); }

    DialogErrors() {
        cwd_.mkdirs("drive/VOKDATEN");
        cwd_.mkdirs("drive/PROG");
        cwd_.mkdirs("drive/EXPORT");
        cwd_.mapDrive('c', "drive");
        vok::registerResources();
        // Releasing first makes each case start from the memvars that MEMVARS sets up, not from
        // those a previous case left behind.
        plat::releaseAllMemvars();
        vok::MEMVARS();
        demo::Options small;
        small.lines = 200;
        demo::writeBackOffice(cwd_.path("drive/VOKDATEN"), small);
        vok::DBFILES(false, "C:\\VOKDATEN\\", false);  // ZEMART, empty
        // Closes what DBFILES opened, so each case opens its own tables.
        tbl::DBCLOSEALL();
        tbl::DBCREATE(cwd_.path("drive/PROG/FILPFAD.DBF"), vok::branches::registryStructure());
        plat::print::usePdfPrinters({"PDF"}, "PDF", cwd_.path("."));
        // A program end throws ProgramEnded instead of ending the process, so the test can see it.
        plat::setEndHook([](int code) { throw testsupport::ProgramEnded{code}; });
        vok::APPSYS();
        vok::settings::set(Text::DataFolder, "C:\\VOKDATEN");
        vok::settings::set(Text::ProgramFolder, "C:\\PROG");
        vok::settings::set(Text::ExportFolder, "C:\\EXPORT");
        // The watchdog fires once, after 20 seconds. It prints the visible titles and the queued
        // event count, then ends the process at once with code 1, skipping all cleanup.
        watchdog_.setSingleShot(true);
        QObject::connect(&watchdog_, &QTimer::timeout, [] {
            std::string shown;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) shown += " \"" + w->windowTitle().toStdString() + "\"";
            std::fprintf(stderr, "test hangs in a dialog; shown:%s; queued %d\n", shown.c_str(),
                         plat::queuedEvents());
            std::_Exit(1);
        });
        watchdog_.start(20000);
    }
    // Undoes the hooks, the PDF printers and the open tables, so later suites run with the normal
    // settings.
    ~DialogErrors() override {
        plat::setEndHook({});
        plat::print::useSystemPrinters();
        tbl::DBCLOSEALL();
        plat::releaseAllMemvars();
    }

    testsupport::TempCwd cwd_;
    QTimer watchdog_;
};

TEST_P(DialogErrors, ErrorInsideIsDroppedAndClosingGivesBackMainWindowAndFocus) {
    const DialogCase& c = GetParam();
    plat::Dialog* main = vok::mainWindow();
    ASSERT_NE(main, nullptr);
    plat::SETAPPFOCUS(main);
    // Called without an argument, SETAPPFOCUS reads the current focus; this value is compared
    // after the dialog has closed.
    plat::Window* focusBefore = plat::SETAPPFOCUS();
    ASSERT_NE(focusBefore, nullptr);

    // Set only by the queued steps; each stays false if its step never runs.
    bool raised = false;
    bool openAfterError = false;
    const auto dialogUp = [&c] { return shownStartingWith(c.title) != nullptr; };
    const auto inDialog = [&] {
        raiseInside(shownStartingWith(c.title));
        raised = true;
        // The error's event is taken and the dialog waits for input again.
        testsupport::whenWaiting(
            [] { return plat::queuedEvents() == 0; },
            [&] {
                QWidget* dlg = shownStartingWith(c.title);
                // Checked before the close key is sent: the dialog must still be shown once the
                // error's event has been taken.
                openAfterError = dlg != nullptr;
                if (dlg) QTest::keyClick(dlg->windowHandle(), c.close);
                // A dialog started directly is finished here. Otherwise the window it came from
                // also has to be closed with Escape once the dialog is gone, or open() would not
                // return.
                if (c.from.isEmpty()) return;
                testsupport::whenWaiting(
                    [&c] { return !shownStartingWith(c.title); },
                    [&c] {
                        QTest::keyClick(shownStartingWith(c.from)->windowHandle(), Qt::Key_Escape);
                    });
            });
    };
    if (c.from.isEmpty()) {
        testsupport::whenWaiting(dialogUp, inDialog);
    } else {
        // In the NewEvaluation case the evaluation window comes up first, and F2 pressed in it
        // opens the dialog.
        testsupport::whenWaiting([&c] { return shownStartingWith(c.from) != nullptr; },
                                 [&] {
                                     QTest::keyClick(shownStartingWith(c.from)->windowHandle(),
                                                     Qt::Key_F2);
                                     testsupport::whenWaiting(dialogUp, inDialog);
                                 });
    }
    bool escaped = false;
    // A runtime error that propagates out of open() means the dialog's loop let it escape.
    try {
        c.open();
    } catch (const plat::RuntimeError&) {
        escaped = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(escaped) << "the error left the dialog";
    EXPECT_TRUE(openAfterError) << "the dialog stays open after the error";
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(plat::SETAPPFOCUS(), focusBefore);
}

// Matched as a title prefix, so the spaces, including the double space, must match exactly.
const QString kEvaluation = QString::fromUtf8(" Auswertung  für ZEM:");

const DialogCase kDialogs[] = {
    {"AboutBox", [] { vok::ABOUTBOX(""); }, vok::kAboutTitle, {}, Qt::Key_Escape},
    {"AddressMemo",
     [] {
         // Resolves through the mapped drive C:, so the file lands in the temporary folder.
         const std::string file = *plat::resolvePath("C:\\ADR.DBF");
         tbl::DBCREATE(file, {{"NAME1", 'C', 20, 0},
                              {"PLZ", 'C', 6, 0},
                              {"ORT", 'C', 20, 0},
                              {"MEMO", 'M', 10, 0}});
         // Opens the file shared as A1 in area 3 and appends one blank record, which becomes the
         // current record, then unlocks it before the memo dialog opens.
         tbl::DBSELECTAREA(3);
         ASSERT_TRUE(tbl::DBUSEAREA(file, "A1", tbl::OpenMode::Shared));
         tbl::DBAPPEND();
         tbl::DBUNLOCK();
         vok::ADRMEMO(vok::mainWindow());
     },
     " Memo:",
     {},
     Qt::Key_Escape},
    {"FolderPicker", [] { vok::FILDIR("C:\\VOKDATEN"); }, "Daten-Ordner", {}, Qt::Key_Escape},
    {"FileError",
     [] { vok::IFFILE("C:\\VOKDATEN\\NOTHERE.DBF"); },
     " Dateifehler",
     {},
     Qt::Key_Return},
    {"Settings", [] { vok::LOCLPARS(); }, " Parameter und Einstellungen", {}, Qt::Key_Escape},
    {"BranchRegistry", [] { vok::FILPFAD(); }, " Filial-Verzeichnisse", {}, Qt::Key_Escape},
    {"PrinterChoice", [] { vok::BSPRLIST(); }, " Auswertung drucken", {}, Qt::Key_Escape},
    {"Export",
     [] {
         // Reopens the data files, because the fixture closed every table after its own DBFILES
         // call.
         vok::DBFILES(false, "C:\\VOKDATEN\\", false);
         // As from the evaluation window, which has the focus when the export starts.
         plat::SETAPPFOCUS(vok::mainWindow());
         vok::ARTOUTPUT(plat::APPDESKTOP(), "1", "Laden", false, false);
     },
     " Auswertung  Output",
     {},
     Qt::Key_Escape},
    {"EvaluationWindow",
     [] { vok::AUSWERTUNG("C:\\VOKDATEN\\", false, false); },
     kEvaluation,
     {},
     Qt::Key_Escape},
    {"NewEvaluation", [] { vok::AUSWERTUNG("C:\\VOKDATEN\\", false, false); }, "Auswertung neu",
     kEvaluation, Qt::Key_Escape},
};

// Each case is named by its name field, as in EveryDialog/DialogErrors.ErrorInside…/Export.
INSTANTIATE_TEST_SUITE_P(EveryDialog, DialogErrors, ::testing::ValuesIn(kDialogs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
