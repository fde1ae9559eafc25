// Every dialog under the one loop's error rule: a runtime error raised inside the dialog is
// reported and dropped, the dialog stays open, and once it is closed the main window is enabled
// and the focus is back where it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "branches/fildir.h"
#include "branches/filedit.h"
#include "branches/filrules.h"
#include "common/adrmemo.h"
#include "common/helpobject.h"
#include "data/dbfiles.h"
#include "data/dialog_support.h"
#include "data/iffile.h"
#include "demo/backoffice.h"
#include "evaluation/dictedit.h"
#include "export/artoutput.h"
#include "frame/aboutbox.h"
#include "frame/appsys.h"
#include "frame/mainwindow.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/help/help.h"
#include "platform/memvar/memvar.h"
#include "platform/print/print.h"
#include "platform/table/table.h"
#include "print/bsprlist.h"
#include "resources/images.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "settingsdialog/localpars.h"
#include "support/gui_app.h"
#include "support/temp_cwd.h"
#include "support/watchdog.h"

namespace {

namespace tbl = plat::table;
using Text = vok::settings::Text;

// A dialog of the program: how to open it (returns when it has ended), the start of its title,
// the window it is opened from (empty: started directly), the key that closes it, the topic of
// its help label (nullptr: it has none) and whether a close request ends it (a dialog without a
// close box may take none).
struct DialogCase {
    const char* name;
    std::function<void()> open;
    QString title;
    QString from;  // a window whose loop waits first; F2 there opens the dialog
    Qt::Key close;
    const char* help;
    bool endsOnCloseRequest = true;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

using testsupport::shownWindowStartingWith;

// Raises a runtime error inside the dialog: a control of its own whose key handling fails.
void raiseInside(QWidget* top) {
    auto* dlg = dynamic_cast<plat::Dialog*>(plat::Window::fromWidget(top));
    ASSERT_NE(dlg, nullptr);
    auto* probe = dlg->drawingArea()->add<plat::Static>(plat::Pos{0, 0}, plat::Size{1, 1},
                                                        plat::PresParam{}, false);
    probe->create();
    probe->keyboardCallback = [](int) {
        plat::ErrorInfo info;
        info.subsystem = "DBFNTX";
        info.genCode = plat::gencode::kCorrupt;
        info.description = "Datei beschädigt";
        plat::raiseError(info);
    };
    plat::POSTAPPEVENT(plat::EVT_KEYBOARD, plat::KEY_F12, {}, probe);
}

class Dialogs : public ::testing::TestWithParam<DialogCase> {
  protected:
    static void SetUpTestSuite() { testsupport::startGui(); }

    Dialogs() {
        cwd_.mkdirs("drive/VOKDATEN");
        cwd_.mkdirs("drive/PROG");
        cwd_.mkdirs("drive/EXPORT");
        cwd_.mapDrive('c', "drive");
        vok::registerResources();
        plat::releaseAllMemvars();
        vok::MEMVARS();
        demo::Options small;
        small.lines = 200;
        demo::writeBackOffice(cwd_.path("drive/VOKDATEN"), small);
        vok::DBFILES(false, "C:\\VOKDATEN\\", false);  // ZEMART, empty
        tbl::DBCLOSEALL();
        tbl::DBCREATE(cwd_.path("drive/PROG/FILPFAD.DBF"), vok::branches::registryStructure());
        plat::print::usePdfPrinters({"PDF"}, "PDF", cwd_.path("."));
        // The help pages where the help object looks first: beside its help file.
        for (const char* page : {"vok2zem.html", "adressen.html"})
            std::filesystem::copy_file(std::filesystem::path(VOK_HELP_DIR) / page, cwd_.path(page));
        plat::setEndHook([](int code) { throw testsupport::ProgramEnded{code}; });
        vok::APPSYS();
        vok::settings::set(Text::DataFolder, "C:\\VOKDATEN");
        vok::settings::set(Text::ProgramFolder, "C:\\PROG");
        vok::settings::set(Text::ExportFolder, "C:\\EXPORT");
    }
    ~Dialogs() override {
        plat::setEndHook({});
        plat::print::useSystemPrinters();
        tbl::DBCLOSEALL();
        plat::releaseAllMemvars();
    }

    // Opens the dialog, runs inside(dialog) once it waits for input, and once it waits again
    // (inside's events all taken) notes whether it is still open and closes it, and the window
    // it came from. A runtime error that leaves the dialog is caught and noted.
    struct Drive {
        bool reached = false;
        bool openAfter = false;
        bool escaped = false;
        bool fromOpenAfter = false;  // the window it came from was still open once it had ended
    };
    static Drive drive(const DialogCase& c, std::function<void(QWidget*)> inside) {
        // Shared with the steps: one left waiting when the dialog ends some other way must not
        // act in a later test.
        auto d = std::make_shared<Drive>();
        auto running = std::make_shared<bool>(true);
        const auto dialogUp = [&c] { return shownWindowStartingWith(c.title) != nullptr; };
        const auto inDialog = [&c, d, running, inside] {
            d->reached = true;
            inside(shownWindowStartingWith(c.title));
            testsupport::whenWaiting(
                [] { return plat::queuedEvents() == 0; },
                [&c, d, running] {
                    if (!*running) return;
                    QWidget* dlg = shownWindowStartingWith(c.title);
                    d->openAfter = dlg != nullptr;
                    if (dlg) QTest::keyClick(dlg->windowHandle(), c.close);
                    if (c.from.isEmpty()) return;
                    testsupport::whenWaiting(
                        [&c] { return !shownWindowStartingWith(c.title); },
                        [&c, d, running] {
                            if (!*running) return;
                            QWidget* from = shownWindowStartingWith(c.from);
                            if (!from) return;
                            // A key of no consequence first: the window must still be open once its
                            // loop has taken a further event.
                            QTest::keyClick(from->windowHandle(), Qt::Key_Down);
                            testsupport::whenWaiting(
                                [] { return plat::queuedEvents() == 0; },
                                [&c, d, running] {
                                    if (!*running) return;
                                    QWidget* from = shownWindowStartingWith(c.from);
                                    d->fromOpenAfter = from != nullptr;
                                    if (from) QTest::keyClick(from->windowHandle(), Qt::Key_Escape);
                                });
                        });
                });
        };
        if (c.from.isEmpty()) {
            testsupport::whenWaiting(dialogUp, inDialog);
        } else {
            testsupport::whenWaiting(
                [&c] { return shownWindowStartingWith(c.from) != nullptr; },
                [&] {
                    QTest::keyClick(shownWindowStartingWith(c.from)->windowHandle(), Qt::Key_F2);
                    testsupport::whenWaiting(dialogUp, inDialog);
                });
        }
        try {
            c.open();
        } catch (const plat::RuntimeError&) {
            d->escaped = true;
        }
        *running = false;
        return *d;
    }

    testsupport::TempCwd cwd_;
    testsupport::Watchdog watchdog_;
};

// A runtime error raised inside the dialog is reported and dropped: the dialog stays open, and
// once it is closed the main window is enabled again and the focus is back.
TEST_P(Dialogs, ErrorInsideIsDroppedAndClosingGivesBackMainWindowAndFocus) {
    const DialogCase& c = GetParam();
    plat::Dialog* main = vok::mainWindow();
    ASSERT_NE(main, nullptr);
    plat::SETAPPFOCUS(main);
    plat::Window* focusBefore = plat::SETAPPFOCUS();
    ASSERT_NE(focusBefore, nullptr);

    const Drive d = drive(c, raiseInside);
    EXPECT_TRUE(d.reached);
    EXPECT_FALSE(d.escaped) << "the error left the dialog";
    EXPECT_TRUE(d.openAfter) << "the dialog stays open after the error";
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(plat::SETAPPFOCUS(), focusBefore);
}

// A close request to the dialog, as the event queue makes one of its close box, does what Esc
// does: it ends the dialog and nothing else. The window it was opened from stays open, and while
// that window waits behind the dialog (disabled) its own close box does nothing, as Esc there.
TEST_P(Dialogs, CloseRequestEndsTheDialogAloneAsEscDoes) {
    const DialogCase& c = GetParam();
    plat::Dialog* main = vok::mainWindow();
    ASSERT_NE(main, nullptr);
    const Drive d = drive(c, [&c](QWidget* dlg) {
        if (QWidget* from = c.from.isEmpty() ? nullptr : shownWindowStartingWith(c.from);
            from && !from->isEnabled())
            from->close();
        dlg->close();
    });
    EXPECT_TRUE(d.reached);
    EXPECT_FALSE(d.escaped);
    EXPECT_EQ(d.openAfter, !c.endsOnCloseRequest);
    if (!c.from.isEmpty()) {
        EXPECT_TRUE(d.fromOpenAfter) << "the window behind was closed too";
    }
    EXPECT_TRUE(main->isEnabled());
}

// The dialogs that show a help label: every one, its own or the one of the window it belongs to.
class HelpLabels : public Dialogs {};

// F1 in a dialog shows the topic of its help label.
TEST_P(HelpLabels, F1ShowsTheTopicOfTheHelpLabel) {
    const DialogCase& c = GetParam();
    std::vector<std::string> shown;
    plat::PageViewer real =
        plat::setPageViewer([&shown](const std::filesystem::path& page, const std::string& anchor) {
            shown.push_back(page.filename().string() + "#" + anchor);
            return true;
        });
    const Drive d =
        drive(c, [](QWidget* dlg) { QTest::keyClick(dlg->windowHandle(), Qt::Key_F1); });
    plat::setPageViewer(real);
    EXPECT_TRUE(d.reached);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(QString::fromStdString(shown[0]).toLower(), QString(c.help).toLower());
}

QTextBrowser* helpWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QTextBrowser*>(w); b && b->isVisible()) return b;
    return nullptr;
}

// The help window opened from an application-modal dialog takes keys (it scrolls and Esc closes
// it) while the dialog stays open, and it lies within the screen.
TEST_F(Dialogs, HelpFromTheSettingsDialogScrollsAndClosesWhileTheDialogStaysOpen) {
    const QString settings = " Parameter und Einstellungen";
    int atAnchor = -1, afterHome = -1, afterPageDown = -1;
    bool helpClosed = false, dialogOpen = false;
    QRect frame, screen;
    testsupport::whenWaiting(
        [&] { return shownWindowStartingWith(settings) != nullptr; },
        [&] {
            QTest::keyClick(shownWindowStartingWith(settings)->windowHandle(), Qt::Key_F1);
            testsupport::whenTrue([] { return helpWindow() != nullptr; },
                                  [&] {
                                      QTextBrowser* help = helpWindow();
                                      frame = help->frameGeometry();
                                      screen = help->screen()->availableGeometry();
                                      QScrollBar* bar = help->verticalScrollBar();
                                      atAnchor = bar->value();
                                      QTest::keyClick(help->windowHandle(), Qt::Key_Home);
                                      afterHome = bar->value();
                                      QTest::keyClick(help->windowHandle(), Qt::Key_PageDown);
                                      afterPageDown = bar->value();
                                      QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
                                      helpClosed = !help->isVisible();
                                      testsupport::whenWaiting(
                                          [] { return true; },
                                          [&] {
                                              QWidget* dlg = shownWindowStartingWith(settings);
                                              dialogOpen = dlg != nullptr;
                                              if (dlg)
                                                  QTest::keyClick(dlg->windowHandle(),
                                                                  Qt::Key_Escape);
                                          });
                                  });
        });
    vok::LOCLPARS();
    EXPECT_GT(atAnchor, 0) << "opened at the settings' topic, below the top";
    EXPECT_EQ(afterHome, 0) << "Home scrolls to the top";
    EXPECT_GT(afterPageDown, 0) << "PageDown scrolls down";
    EXPECT_TRUE(helpClosed) << "Esc closes the help";
    EXPECT_TRUE(dialogOpen) << "the dialog stays open";
    EXPECT_TRUE(screen.contains(frame)) << "help at " << frame.x() << "," << frame.y() << " "
                                        << frame.width() << "x" << frame.height();
}

// F1 in a box or dialog that Qt runs itself shows the topic of the window it belongs to: the
// font choice of the settings, the delete question of the evaluation window.
TEST_F(Dialogs, F1InQtsOwnDialogsShowsTheTopicOfTheirWindow) {
    std::vector<std::string> shown;
    plat::PageViewer real =
        plat::setPageViewer([&shown](const std::filesystem::path& page, const std::string& anchor) {
            shown.push_back(QString::fromStdString(page.filename().string() + "#" + anchor)
                                .toLower()
                                .toStdString());
            return true;
        });
    // Presses F1 in the modal dialog of that class that Qt shows, then Esc there, then Esc in the
    // window it came from once that waits again; each key once its window is up, as a user waits.
    const auto f1In = [](const char* className, QString window) {
        testsupport::whenTrue(
            [className] {
                QWidget* m = QApplication::activeModalWidget();
                return testsupport::isUp(m) && m->inherits(className);
            },
            [window] {
                QWidget* m = QApplication::activeModalWidget();
                QTest::keyClick(m, Qt::Key_F1);
                QTest::keyClick(m, Qt::Key_Escape);
                testsupport::whenWaiting(
                    [window] { return testsupport::isUp(shownWindowStartingWith(window)); },
                    [window] {
                        QTest::keyClick(shownWindowStartingWith(window)->windowHandle(),
                                        Qt::Key_Escape);
                    });
            });
    };
    const QString settings = " Parameter und Einstellungen";
    const QString evaluation = QString::fromUtf8(" Auswertung  für ZEM:");
    testsupport::whenWaiting([&] { return testsupport::isUp(shownWindowStartingWith(settings)); },
                             [&] {
                                 f1In("QFontDialog", settings);
                                 QTest::keyClick(shownWindowStartingWith(settings)->windowHandle(),
                                                 Qt::Key_F3);
                             });
    vok::LOCLPARS();
    testsupport::whenWaiting(
        [&] { return testsupport::isUp(shownWindowStartingWith(evaluation)); },
        [&] {
            f1In("QMessageBox", evaluation);
            QTest::keyClick(shownWindowStartingWith(evaluation)->windowHandle(), Qt::Key_F8);
        });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    plat::setPageViewer(real);
    const std::vector<std::string> expected = {
        QString(vok::kHelpSettings).toLower().toStdString(),
        QString(vok::kHelpEvaluation).toLower().toStdString()};
    EXPECT_EQ(shown, expected);
}

// Every topic opens with its heading at the top of the help window, the last ones of the page
// too.
TEST_F(Dialogs, EveryTopicOpensWithItsHeadingAtTheTop) {
    for (const char* topic : vok::kHelpTopics) {
        SCOPED_TRACE(topic);
        ASSERT_TRUE(vok::HELPOBJECT()->showHelp(topic));
        QTextBrowser* help = helpWindow();
        ASSERT_NE(help, nullptr);
        const std::string t(topic);
        const std::size_t hash = t.find('#');
        QTextBlock heading = help->document()->begin();
        if (hash != std::string::npos) {
            const QString name = QString::fromStdString(t.substr(hash + 1));
            for (QTextBlock b = help->document()->begin(); b.isValid(); b = b.next()) {
                for (auto it = b.begin(); !it.atEnd(); ++it)
                    if (it.fragment().charFormat().anchorNames().contains(name)) heading = b;
            }
        }
        // At the top: no further down than the page's own margin.
        EXPECT_NEAR(help->cursorRect(QTextCursor(heading)).top(), 0,
                    help->document()->documentMargin() + 1)
            << "scrolled to " << help->verticalScrollBar()->value() << " of "
            << help->verticalScrollBar()->maximum();
    }
    if (QTextBrowser* help = helpWindow()) help->close();
}

const QString kEvaluation = QString::fromUtf8(" Auswertung  für ZEM:");

// A branch in the registry whose data folder is `folder`.
void addBranch(const char* folder) {
    const std::string file = *plat::resolvePath("C:\\PROG\\FILPFAD.DBF");
    tbl::DBSELECTAREA(10);
    ASSERT_TRUE(tbl::DBUSEAREA(file, "FIP", tbl::OpenMode::Exclusive));
    tbl::DBAPPEND();
    tbl::FIELDPUT("FILNR", std::string("2"));
    tbl::FIELDPUT("FILNAME", std::string("Filiale 2"));
    tbl::FIELDPUT("FILPFAD", std::string(folder));
    tbl::DBCOMMIT();
    tbl::DBCLOSEAREA();
}

const DialogCase kDialogs[] = {
    // No label of its own: the help of the main window, to which it belongs.
    {"AboutBox",
     [] { vok::ABOUTBOX(""); },
     vok::kAboutTitle,
     {},
     Qt::Key_Escape,
     vok::kHelpMainWindow},
    {"AddressMemo",
     [] {
         const std::string file = *plat::resolvePath("C:\\ADR.DBF");
         tbl::DBCREATE(file, {{"NAME1", 'C', 20, 0},
                              {"PLZ", 'C', 6, 0},
                              {"ORT", 'C', 20, 0},
                              {"MEMO", 'M', 10, 0}});
         tbl::DBSELECTAREA(3);
         ASSERT_TRUE(tbl::DBUSEAREA(file, "A1", tbl::OpenMode::Shared));
         tbl::DBAPPEND();
         tbl::DBUNLOCK();
         vok::ADRMEMO(vok::mainWindow());
     },
     " Memo:",
     {},
     Qt::Key_Escape,
     vok::kHelpAddressMemo},
    {"FolderPicker",
     [] { vok::FILDIR("C:\\VOKDATEN", {}, 80); },
     "Daten-Ordner",
     {},
     Qt::Key_Escape,
     vok::kHelpFolderPicker},
    {"FileError",
     [] { vok::IFFILE("C:\\VOKDATEN\\NOTHERE.DBF"); },
     " Dateifehler",
     {},
     Qt::Key_Return,
     vok::kHelpFileError,
     false},
    {"Settings",
     [] { vok::LOCLPARS(); },
     " Parameter und Einstellungen",
     {},
     Qt::Key_Escape,
     vok::kHelpSettings},
    {"BranchRegistry",
     [] { vok::FILPFAD(); },
     " Filial-Verzeichnisse",
     {},
     Qt::Key_Escape,
     vok::kHelpBranches},
    {"PrinterChoice",
     [] { vok::BSPRLIST(nullptr); },
     " Auswertung drucken",
     {},
     Qt::Key_Escape,
     vok::kHelpPrinterChoice},
    {"Export",
     [] {
         vok::DBFILES(false, "C:\\VOKDATEN\\", false);
         // As from the evaluation window, which has the focus when the export starts.
         plat::SETAPPFOCUS(vok::mainWindow());
         vok::ARTOUTPUT(plat::APPDESKTOP(), nullptr, {"1", "Laden", ""}, false);
     },
     " Auswertung  Output",
     {},
     Qt::Key_Escape,
     vok::kHelpExport},
    {"EvaluationWindow",
     [] {
         vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
     },
     kEvaluation,
     {},
     Qt::Key_Escape,
     vok::kHelpEvaluation},
    {"NewEvaluation",
     [] {
         vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
     },
     "Auswertung neu", kEvaluation, Qt::Key_Escape, vok::kHelpNewEvaluation},
    {"BranchEvaluation",
     [] {
         addBranch("C:\\VOKDATEN");
         vok::FILPFAD();
     },
     kEvaluation, " Filial-Verzeichnisse", Qt::Key_Escape, vok::kHelpEvaluation},
};

std::string caseName(const ::testing::TestParamInfo<DialogCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(EveryDialog, Dialogs, ::testing::ValuesIn(kDialogs), caseName);

std::vector<DialogCase> withHelpLabel() {
    std::vector<DialogCase> cases;
    for (const DialogCase& c : kDialogs)
        if (c.help) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryHelpLabel, HelpLabels, ::testing::ValuesIn(withHelpLabel()),
                         caseName);

}  // namespace
