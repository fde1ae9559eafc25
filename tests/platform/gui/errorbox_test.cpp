// The error box: a failure raised inside a dialog's loop, the answers and the error log.
#include "platform/gui/errorbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error/callchain.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/msgbox.h"
#include "support/gui_app.h"
#include "support/temp_cwd.h"

namespace {

using testsupport::ProgramEnded;

// Builds a retryable corruption error with every field the box lists filled in; canIgnore keeps
// its default, and the first test's captions show that this gives no Ignorieren button.
plat::ErrorInfo damagedTable() {
    plat::ErrorInfo info;
    info.subsystem = "DBFNTX";
    info.genCode = plat::gencode::kCorrupt;
    info.description = "Datei beschädigt";
    info.filename = "C:\\VOKDATEN\\KJOURN.DBF";
    info.operation = "DBUSEAREA";
    info.canRetry = true;
    return info;
}

// Reads the whole file into one string; a file that cannot be opened gives an empty string, so the
// find checks below fail instead of crashing.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ErrorBoxTest : public ::testing::Test {
  protected:
    // The end hook throws ProgramEnded, so a choice that ends the program unwinds back into the
    // test instead of leaving the process.
    void SetUp() override {
        testsupport::startGui();
        plat::installErrorBox();
        plat::setEndHook([](int code) { throw ProgramEnded{code}; });
    }
    void TearDown() override {
        // Both hooks are reset so that no later test inherits the throwing end hook or a handler a
        // test installed.
        plat::setEndHook({});
        plat::setErrorHandler({});
    }

    // A small dialog whose button fails; runs its loop until the button's action is over.
    // Returns what raiseError gave the action.
    static plat::ErrorAction runFailingDialog(const plat::ErrorInfo& info) {
        // The outer scope; together with the inner LESEN scope it gives the call chain the box and
        // log list innermost first, LESEN above TESTDLG.
        plat::CallScope scope("TESTDLG");
        plat::Dialog dlg(plat::APPDESKTOP(), nullptr, {100, 100}, {300, 200});
        dlg.title = "Test";
        dlg.create();
        dlg.show();
        // Application-modal, so the error is raised from inside a modal dialog's loop as it would
        // be in use.
        dlg.setModalState(plat::MODAL_APPLICATION);
        auto* btn = dlg.drawingArea()->add<plat::PushButton>(plat::Pos{10, 10}, plat::Size{90, 24});
        btn->caption = "Lesen";
        bool done = false;
        plat::ErrorAction result{};
        // The callback stores the action raiseError returns and only then sets done; if raiseError
        // throws, done stays false and the exception leaves runFailingDialog through the loop
        // below.
        btn->activateCallback = [&] {
            plat::CallScope inner("LESEN");
            result = plat::raiseError(info);
            done = true;
        };
        btn->create();
        // The click point (5,5) inside the button is mapped into dialog coordinates; the click
        // becomes queued events, not a direct call of the callback.
        QTest::mouseClick(testsupport::windowOf(dlg.widget()), Qt::LeftButton, {},
                          btn->widget()->mapTo(dlg.widget(), QPoint(5, 5)));
        // No time-out is given, so APPEVENT waits; the button's action runs from handleEvent,
        // which is how the failure comes to be raised inside the dialog's loop.
        while (!done) {
            plat::Value mp1, mp2;
            plat::Window* target = nullptr;
            const int ev = plat::APPEVENT(mp1, mp2, target);
            if (target) target->handleEvent(ev, mp1, mp2);
        }
        return result;
    }
};

TEST_F(ErrorBoxTest, TheBoxListsTheFailureAndOffersWhatItAllows) {
    testsupport::TempCwd cwd;
    QString text;
    QStringList captions;
    // The handler runs when the box appears and reads its text and captions before answering,
    // since the box is gone once a button is clicked.
    testsupport::onNextMessageBox([&](QMessageBox* box) {
        text = box->text();
        for (auto* b : box->buttons()) captions << b->text();
        testsupport::clickButton(testsupport::buttonOf(box, "Wiederholen"));
    });
    EXPECT_EQ(runFailingDialog(damagedTable()), plat::ErrorAction::Retry);
    for (const char* part :
         {"Subsystem:     DBFNTX", "Fehlercode:    32", "Beschreibung:  Datei beschädigt",
          "Datei:         C:\\VOKDATEN\\KJOURN.DBF", "Operation:     DBUSEAREA", "Thread:        1",
          "   LESEN\n   TESTDLG"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    // Captions carry the accelerator marker &, while buttonOf finds the buttons by their plain
    // label.
    EXPECT_EQ(captions, (QStringList{"&Wiederholen", "&Abbrechen"}));
    // Wiederholen writes no error log; only Abbrechen does, as the cancel tests show.
    EXPECT_FALSE(std::filesystem::exists(cwd.path(plat::kErrorLogName)));

    // With canRetry off and canIgnore on, Ignorieren takes the place of Wiederholen; Abbrechen is
    // offered in both cases.
    plat::ErrorInfo ignorable = damagedTable();
    ignorable.canRetry = false;
    ignorable.canIgnore = true;
    testsupport::onNextMessageBox([&](QMessageBox* box) {
        captions.clear();
        for (auto* b : box->buttons()) captions << b->text();
        testsupport::clickButton(testsupport::buttonOf(box, "Ignorieren"));
    });
    EXPECT_EQ(runFailingDialog(ignorable), plat::ErrorAction::Ignore);
    EXPECT_EQ(captions, (QStringList{"&Ignorieren", "&Abbrechen"}));
}

// The error stops the dialog the user works in: its box stands over that dialog, not over the
// main window, which would come to the front.
TEST_F(ErrorBoxTest, TheBoxBelongsToTheDialogThatFailed) {
    testsupport::TempCwd cwd;
    QWidget* owner = nullptr;
    QWidget* failing = nullptr;
    testsupport::onNextMessageBox([&](QMessageBox* box) {
        owner = testsupport::ownerOf(box);
        // The failing dialog is found as the visible top-level widget titled Test, then compared
        // with the box's owner.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Test") failing = w;
        testsupport::clickButton(testsupport::buttonOf(box, "Wiederholen"));
    });
    EXPECT_EQ(runFailingDialog(damagedTable()), plat::ErrorAction::Retry);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(owner, failing);
}

TEST_F(ErrorBoxTest, CancelWritesTheLogAndEndsTheProgramOnYes) {
    testsupport::TempCwd cwd;
    QString question;
    // The handler for the end question is armed before Abbrechen is clicked, because that question
    // is asked while the click is still being handled; arming it afterwards would miss the box.
    testsupport::onNextMessageBox([&](QMessageBox* box) {
        testsupport::onNextMessageBox([&](QMessageBox* end) {
            question = end->text();
            testsupport::clickButton(testsupport::buttonOf(end, "Ja"));
        });
        testsupport::clickButton(testsupport::buttonOf(box, "Abbrechen"));
    });
    // Answering Ja ends through the end hook with code 1; reaching ADD_FAILURE means raiseError
    // returned and the program went on.
    try {
        runFailingDialog(damagedTable());
        ADD_FAILURE() << "the program went on";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_TRUE(question.contains("Programm beenden ?"));
    // The log must already be written when the program ends, so it is read after the exception.
    const std::string log = readFile(cwd.path(plat::kErrorLogName));
    EXPECT_NE(log.find("DBFNTX"), std::string::npos);
    EXPECT_NE(log.find("C:\\VOKDATEN\\KJOURN.DBF"), std::string::npos);
    EXPECT_NE(log.find("DBUSEAREA"), std::string::npos);
    EXPECT_NE(log.find("Aufrufkette:\n   LESEN\n   TESTDLG"), std::string::npos);
}

// Answering Nein gives the operation up: raiseError throws RuntimeError out of the dialog loop,
// and the log is still written.
TEST_F(ErrorBoxTest, CancelWithoutEndingAbandonsTheOperation) {
    testsupport::TempCwd cwd;
    testsupport::onNextMessageBox([&](QMessageBox* box) {
        testsupport::onNextMessageBox(
            [](QMessageBox* end) { testsupport::clickButton(testsupport::buttonOf(end, "Nein")); });
        testsupport::clickButton(testsupport::buttonOf(box, "Abbrechen"));
    });
    EXPECT_THROW(runFailingDialog(damagedTable()), plat::RuntimeError);
    EXPECT_TRUE(std::filesystem::exists(cwd.path(plat::kErrorLogName)));
}

// A write that found no room is told in words: which file, that the disk is full, what stayed as
// it was, what to do; no error number. Abbrechen gives the operation up without asking whether
// to end the program; the log keeps the technical fields.
TEST_F(ErrorBoxTest, AFullDiskIsToldInWordsAndCancelAsksNothingMore) {
    // ENOSPC (no space), EDQUOT (quota exceeded) and EFBIG (file too large) must all be told as a
    // full disk.
    for (const int code : {ENOSPC, EDQUOT, EFBIG}) {
        SCOPED_TRACE(code);
        testsupport::TempCwd cwd;
        plat::ErrorInfo info;
        info.subsystem = "DBFNTX";
        info.genCode = plat::gencode::kWrite;
        info.osCode = code;
        info.description = "Schreibfehler";
        info.filename = "/srv/olva/VOKDATEN/ZEMART.DBF";
        info.operation = "DBAPPEND";
        info.unchanged = "Die Tabelle blieb unverändert.";
        info.canRetry = true;
        QString title, text;
        // The count taken before lets the test check that exactly one box was shown for this case.
        const int before = plat::messageBoxCount();
        // A question whether to end the program would be a second box: answered "Nein" while
        // this case runs, so that it cannot hang, and counted.
        auto waiting = std::make_shared<bool>(true);
        testsupport::onNextMessageBox([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            // The flag is held through a shared_ptr captured by value, so a handler still armed
            // after this iteration reads live memory and clicks nothing once waiting is false.
            testsupport::onNextMessageBox([waiting](QMessageBox* end) {
                if (*waiting) testsupport::clickButton(testsupport::buttonOf(end, "Nein"));
            });
            testsupport::clickButton(testsupport::buttonOf(box, "Abbrechen"));
        });
        EXPECT_THROW(runFailingDialog(info), plat::RuntimeError);
        *waiting = false;
        // Only one box was shown, so Abbrechen asked no question about ending the program.
        EXPECT_EQ(plat::messageBoxCount(), before + 1);
        EXPECT_EQ(title, "Datenträger voll");
        // The text names the file, the unchanged sentence and the advice but no error number; the
        // OS code appears only in the log.
        EXPECT_EQ(text.toStdString(),
                  "Die Datei  [ /srv/olva/VOKDATEN/ZEMART.DBF ]  konnte nicht geschrieben "
                  "werden:\nder Datenträger ist voll.\n\nDie Tabelle blieb unverändert.\n\n"
                  "Bitte Platz schaffen (Dateien löschen oder verschieben) und dann "
                  "„Wiederholen“ wählen.");
        // In the log the description is replaced by the plain title, and the raw OS code is kept
        // under Systemfehler.
        const std::string log = readFile(cwd.path(plat::kErrorLogName));
        for (const std::string& part : std::vector<std::string>{
                 "Subsystem:     DBFNTX", "Beschreibung:  Datenträger voll",
                 "Datei:         /srv/olva/VOKDATEN/ZEMART.DBF", "Operation:     DBAPPEND",
                 "Systemfehler:  " + std::to_string(code)})
            EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    }
}

// Fields left empty get no line (no Datei or Operation here), the thread number comes from the
// second argument, and an empty call chain is written as "-".
TEST(ErrorReport, NamesOnlyWhatTheErrorHas) {
    plat::ErrorInfo info;
    info.subsystem = "BASE";
    info.genCode = 1;
    info.description = "Argumentfehler";
    const std::string r = plat::errorReport(info, 2, {});
    EXPECT_EQ(r,
              "Subsystem:     BASE\nFehlercode:    1\nBeschreibung:  Argumentfehler\n"
              "Thread:        2\nAufrufkette: -\n");
}

}  // namespace
