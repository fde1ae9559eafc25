// The file-error dialog, driven by keys and clicks as a user would.
#include "data/iffile.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "common/xbpget.h"
#include "data/dbfiles.h"
#include "data/opening_fixture.h"
#include "platform/gui/events.h"
#include "platform/value/runtime.h"

namespace {

using testsupport::OpeningTest;
using testsupport::ProgramEnded;
using testsupport::whenShown;
using testsupport::whenTrue;
namespace tbl = plat::table;

// The exact title that whenShown and shownWindow compare against, spaces included; a dialog whose
// title differs in any character is never found.
const QString kTitle = " Dateifehler  ...";

// Each test arms a whenShown callback before calling the blocking IFFILE or DBFILES, so the
// callback runs from the event queue while the dialog waits and answers it with keys or clicks.
// When the answer ends the program, the end hook set by OpeningTest throws ProgramEnded out of
// that call.
class FileError : public OpeningTest {
  protected:
    // Key events go to the dialog's native window, so they reach whichever child has the focus, as
    // a user's typing would.
    static QWindow* win(QWidget* w) { return w->windowHandle(); }
    static QPushButton* button(QWidget* dlg, const QString& caption) {
        for (QPushButton* b : dlg->findChildren<QPushButton*>()) {
            // Every '&' is removed before comparing, so a caption written with a mnemonic marker
            // still matches the plain text; nullptr when no button matches.
            if (b->text().remove('&') == caption) return b;
        }
        return nullptr;
    }
    // The dialog's folder entry.
    static vok::XBPGET* entry(QWidget* dlg) {
        // Asks the platform layer for the window object behind each descendant widget; the first
        // that is an XBPGET is the entry, nullptr if none is.
        for (QWidget* w : dlg->findChildren<QWidget*>()) {
            if (auto* x = dynamic_cast<vok::XBPGET*>(plat::Window::fromWidget(w))) return x;
        }
        return nullptr;
    }
    static bool has(const std::vector<std::string>& texts, const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }
    // Alt+P; once the entry has the focus, clears it, types the text and presses Enter.
    static void typeFolder(QWidget* dlg, const char* text) {
        QTest::keyClick(win(dlg), Qt::Key_P, Qt::AltModifier);
        // The entry gets the focus only after Alt+P has been handled, so the typing waits for that
        // instead of following the shortcut at once.
        testsupport::whenTrue([dlg] { return entry(dlg)->hasFocus(); },
                              [dlg, text] {
                                  // Home and Ctrl+Y are the clearing step; the new text is typed
                                  // only after them, so it replaces the stored folder instead of
                                  // joining it.
                                  QTest::keyClick(win(dlg), Qt::Key_Home);
                                  QTest::keyClick(win(dlg), Qt::Key_Y, Qt::ControlModifier);
                                  testsupport::typeText(win(dlg), text);
                                  QTest::keyClick(win(dlg), Qt::Key_Return);
                              });
    }
    // The stored data-folder setting, trimmed, so it can be compared with text that has no
    // padding.
    static std::string npfad() { return vok::settings::trimmed(vok::settings::Text::DataFolder); }
};

// Both a file and a folder that exist give true, and no window with the dialog's title appears.
TEST_F(FileError, PresentFileNeedsNoDialog) {
    EXPECT_TRUE(vok::IFFILE("C:\\VOKDATEN\\KJOURN.DBF"));
    EXPECT_TRUE(vok::IFFILE("C:\\VOKDATEN\\", true));
    EXPECT_EQ(testsupport::shownWindow(kTitle), nullptr);
}

// Each missing piece shows its wording; Esc on the dialog ends the program.
TEST_F(FileError, MissingPiecesShowTheirMessage) {
    // Each case names the file to delete (nullptr deletes none), the folder given to DBFILES, the
    // MainJournal flag and the line the dialog must show; only the HJOURN case sets the flag.
    struct Case {
        const char* name;
        const char* remove;
        const char* folder;
        bool mainJournal;
        std::string text;
    } cases[] = {
        {"data folder", nullptr, "C:\\NOPE", false, " Verzeichnis [C:\\NOPE\\] existiert nicht! "},
        {"till journal", "KJOURN.DBF", "C:\\VOKDATEN", false,
         "Datenbank  [C:\\VOKDATEN\\KJOURN.DBF]  fehlt oder ist fehlerhaft !"},
        {"invoice lines", "RECHDAT.DBF", "C:\\VOKDATEN", false,
         "Datenbank  [C:\\VOKDATEN\\RECHDAT.DBF]  fehlt oder ist fehlerhaft !"},
        {"main journal", "HJOURN.DBF", "C:\\VOKDATEN", true,
         "Datenbank  [C:\\VOKDATEN\\HJOURN.DBF]  fehlt oder ist fehlerhaft !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewriting the back office on each pass restores the file the previous case deleted, so
        // every case starts from a complete folder.
        writeBackOffice("VOKDATEN");
        if (c.remove) remove(c.remove);
        set(vok::settings::Flag::MainJournal, c.mainJournal);
        std::vector<std::string> shown;
        // The labels are copied while the dialog is still up, before Esc is sent.
        whenShown(kTitle, [&shown](QWidget* dlg) {
            shown = labels(dlg);
            QTest::keyClick(win(dlg), Qt::Key_Escape);
        });
        // Esc ends the program, so DBFILES never returns normally; the end hook turns that into
        // ProgramEnded.
        EXPECT_THROW(vok::DBFILES(true, c.folder, false), ProgramEnded);
        tbl::DBCLOSEALL();  // as the program's end does, before the next case rewrites the files
        EXPECT_TRUE(has(shown, c.text));
        EXPECT_TRUE(has(shown, "  Pfad wechseln oder Programm beenden  "));
        EXPECT_TRUE(has(shown, "aktueller Datenpfad:"));
    }
}

// A new folder while the journals open: nothing more from the old folder, the evaluation table
// from the new one, the setting saved, and false.
TEST_F(FileError, NewFolderEndsTheOpeningWithFalse) {
    // C:\FIL2 is complete while KJOURN.DBF is removed from C:\VOKDATEN, so the opening fails there
    // and the typed folder leads to whole files. OLVAPRV.XPF is removed so the check below can
    // only find the folder in a file written by this run.
    writeBackOffice("FIL2");
    remove("KJOURN.DBF");
    std::filesystem::remove(cwd_.path("OLVAPRV.XPF"));
    whenShown(kTitle, [](QWidget* dlg) { typeFolder(dlg, "c:\\fil2"); });
    EXPECT_FALSE(vok::DBFILES(true, "C:\\VOKDATEN", false));
    EXPECT_EQ(npfad(), "C:\\FIL2");
    // Area 15 alone is open and holds a table from FIL2, so no table from VOKDATEN is left open.
    EXPECT_EQ(openAreas(), std::vector<int>{15});
    EXPECT_EQ(folderOf(15), "FIL2");
    EXPECT_NE(cwd_.read("OLVAPRV.XPF").find("C:\\FIL2"), std::string::npos);
}

TEST_F(FileError, EnterAtOnceAcceptsTheStoredFolder) {
    std::filesystem::remove(cwd_.path("OLVAPRV.XPF"));
    whenShown(kTitle, [](QWidget* dlg) {
        // Before "Pfad wechseln" the entry is disabled, so Enter answers the dialog with the
        // stored folder.
        EXPECT_FALSE(entry(dlg)->isEnabled());
        QTest::keyClick(win(dlg), Qt::Key_Return);
    });
    EXPECT_FALSE(vok::IFFILE("C:\\VOKDATEN\\NOTHERE.DBF"));
    EXPECT_EQ(npfad(), "C:\\VOKDATEN");
    EXPECT_TRUE(std::filesystem::exists(cwd_.path("OLVAPRV.XPF")));
    EXPECT_EQ(openAreas(), std::vector<int>{15});
    EXPECT_EQ(folderOf(15), "VOKDATEN");
}

TEST_F(FileError, MissingFolderKeepsTheDialogAndRestoresTheEntry) {
    bool infoShown = false;
    std::string afterwards;
    whenShown(kTitle, [&](QWidget* dlg) {
        // This inner wait is armed before the folder is typed, so polling for the info box is
        // already running when Enter is pressed.
        whenShown("  Info !", [&, dlg](QWidget* info) {
            infoShown = has(labels(info), "   Pfad oder Ordner   C:\\NIX nicht gefunden !");
            // The box closes by itself; whatever comes while it is up it uses up.
            testsupport::whenTrue([] { return testsupport::shownWindow("  Info !") == nullptr; },
                                  [&, dlg] {
                                      // Trimmed so padding in the edit buffer does not affect the
                                      // comparison.
                                      afterwards = plat::TRIM(entry(dlg)->editBuffer());
                                      button(dlg, "beenden = ESC")->click();
                                  });
        });
        typeFolder(dlg, "c:\\nix");
    });
    EXPECT_THROW(vok::IFFILE("C:\\VOKDATEN\\NOTHERE.DBF"), ProgramEnded);
    EXPECT_TRUE(infoShown);
    EXPECT_EQ(afterwards, "C:\\VOKDATEN");
    EXPECT_EQ(npfad(), "C:\\VOKDATEN");
}

// "~Pfad wechseln" enables the entry and shows "OK ENTER"; Esc in the entry does nothing; Esc on
// a button ends the program.
TEST_F(FileError, EscEndsTheProgramOnlyOutsideTheEntry) {
    // hintBefore starts true, so its EXPECT_FALSE passes only if the callback ran and found no
    // hint.
    bool hintBefore = true, hint = false, stillUp = false;
    whenShown(kTitle, [&](QWidget* dlg) {
        hintBefore = has(labels(dlg), "OK ENTER");
        button(dlg, "Pfad wechseln")->click();
        // The click enables and focuses the entry through the queue, so the test waits until both
        // hold.
        whenTrue([dlg] { return entry(dlg)->isEnabled() && entry(dlg)->hasFocus(); },
                 [&, dlg] {
                     hint = has(labels(dlg), "OK ENTER");
                     QTest::keyClick(win(dlg), Qt::Key_Escape);
                     // Waiting for an empty platform event queue makes sure the Esc has been
                     // handled before the dialog's visibility is read.
                     whenTrue([] { return plat::queuedEvents() == 0; },
                              [&, dlg] {
                                  stillUp = dlg->isVisible();
                                  // With the focus on a button the second Esc counts as pressed
                                  // outside the entry, which ends the program.
                                  button(dlg, "beenden = ESC")->setFocus();
                                  QTest::keyClick(win(dlg), Qt::Key_Escape);
                              });
                 });
    });
    EXPECT_THROW(vok::IFFILE("C:\\VOKDATEN\\NOTHERE.DBF"), ProgramEnded);
    EXPECT_FALSE(hintBefore);
    EXPECT_TRUE(hint);
    EXPECT_TRUE(stillUp);
}

// A close request is no answer: the dialog stays until a folder or quitting.
TEST_F(FileError, CloseRequestDoesNotReportTheFileAsPresent) {
    bool stillUp = false;
    whenShown(kTitle, [&](QWidget* dlg) {
        dlg->close();
        // After close() the queue is drained; the dialog must still be visible, and Esc then ends
        // the program so IFFILE does not stay blocked.
        whenTrue([] { return plat::queuedEvents() == 0; },
                 [&, dlg] {
                     stillUp = dlg->isVisible();
                     QTest::keyClick(win(dlg), Qt::Key_Escape);
                 });
    });
    EXPECT_THROW(vok::IFFILE("C:\\VOKDATEN\\NOTHERE.DBF"), ProgramEnded);
    EXPECT_TRUE(stillUp);
}

}  // namespace
