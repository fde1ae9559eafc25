// The evaluation window, driven by keys: what it shows, how a line is deleted, what its keys and
// boxes do. The run itself is a stand-in here (the run's own tests check its sums).
#include "evaluation/dictedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>

#include "common/windowvars.h"
#include "common/xbpget.h"
#include "data/dbfiles.h"
#include "evaltable/artcreate.h"
#include "evaluation/dictedit_fixture.h"
#include "evaluation/evaltexts.h"
#include "evaluation/newevaluationdialog.h"
#include "evaluation/window_fixture.h"
#include "evaluation/zemrun.h"
#include "platform/gui/browse.h"
#include "platform/gui/events.h"
#include "platform/gui/msgbox.h"
#include "platform/value/runtime.h"

namespace {

using namespace evaltest;

// ---- The window

TEST_F(EvaluationWindow, EmptyTableDisablesTheMainWindowAndEscCloses) {
    bool mainEnabled = true;
    std::string shown;
    int rows = -1;
    // The callback runs once the window waits for input, so it can see the main window disabled
    // while the evaluation is open.
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        mainEnabled = main_->isEnabled();
        shown = status();
        rows = browse()->rowCount();
        key(w, Qt::Key_Escape);
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(main_->isEnabled());
    EXPECT_EQ(shown, "Keine Auswertung vorhanden!");
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(window(), nullptr);
    // Closing the window by Esc leaves ZEMART open in area 15.
    EXPECT_EQ(tableIn(15), "ZEMART.DBF") << "the table stays open";
}

TEST_F(EvaluationWindow, HeadingOfTheLastRunAndTheBrowse) {
    std::vector<Row> rows;
    for (int i = 0; i < 42; ++i) rows.push_back({nullptr, 0});
    std::vector<std::string> numbers;
    // 17 and 42 share no factor, so (i * 17) % 42 hits each of 0 to 41 once. That gives A100 to
    // A141, each once and written out of order.
    for (int i = 0; i < 42; ++i) numbers.push_back("A" + std::to_string(100 + (i * 17) % 42));
    // rows keep c_str pointers into numbers, so numbers must be fully filled first and outlive
    // rows.
    for (int i = 0; i < 42; ++i)
        rows[static_cast<size_t>(i)].artnr = numbers[static_cast<size_t>(i)].c_str();
    rows[0].knumm = 126;  // A100, the first in ARTNR order
    writeZemart(rows);

    std::string shown, firstCell, lastVisible;
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        shown = status();
        // Cell (1, 2) is the first row's article number. A100 there proves the browse follows
        // ARTNR order, not record order.
        firstCell = browse()->cellText(1, 2);

        key(w, Qt::Key_End);  // pans; nothing moves
        QTest::keyClick(win(w), Qt::Key_PageDown, Qt::ControlModifier);
        afterKeys([&, w] {
            // Ctrl+PageDown moves to the last record, so the cursor row should show A141.
            lastVisible = browse()->cellText(browse()->rowPos(), 2);
            button(w, "beenden  ESC")->click();
        });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    EXPECT_EQ(shown, "Letzte Auswertung vom  01.11.2026  bis  30.11.2026       42 Sätze");
    EXPECT_EQ(firstCell, "A100");
    EXPECT_EQ(lastVisible, "A141");
}

TEST_F(EvaluationWindow, DeleteAsksAndTheNextRecordTakesThePlace) {
    writeZemart({{"B2", 0}, {"A1", 7}, {"C3", 0}});
    std::vector<std::string> afterNo, afterYes;
    std::string cursorAfterYes, boxText;
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        // The first F8 is answered No and must leave all three records.
        plat::setNextAnswer(plat::MBID_NO);
        key(w, Qt::Key_F8);
        afterKeys([&, w] {
            afterNo = artnrs();
            boxText = plat::lastMessageBox().text + "|" + plat::lastMessageBox().title;
            tbl::DBSELECTAREA(15);
            tbl::DBGOTOP();  // A1, the first in ARTNR order (record 2)
            browse()->refreshAll();
            plat::setNextAnswer(plat::MBID_YES);
            // The cursor is on A1 (record 2), so Yes deletes it. C3, record 3, then takes number
            // 2.
            key(w, Qt::Key_F8);
            afterKeys([&, w] {
                afterYes = artnrs();
                tbl::DBGOTO(2);
                cursorAfterYes = browse()->cellText(browse()->rowPos(), 2);
                key(w, Qt::Key_Escape);
            });
        });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    EXPECT_EQ(boxText, "Daten-Satz wirklich löschen ?|Achtung !!  Datensatz löschen:");
    // The box offers No as its default, the second button.
    EXPECT_EQ(plat::lastMessageBox().defaultButton, 2);
    EXPECT_EQ(afterNo, (std::vector<std::string>{"A1", "B2", "C3"}));
    EXPECT_EQ(afterYes, (std::vector<std::string>{"B2", "C3"}));
    EXPECT_EQ(cursorAfterYes, "C3") << "record 3 moved up into number 2";

    // The first record is gone, so the next opening has no heading.
    drain();
    std::string shown = "<not shown>";
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        shown = status();
        key(w, Qt::Key_Escape);
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    EXPECT_EQ(shown, "");
}

TEST_F(EvaluationWindow, KeysOnAButtonOnlyEscActs) {
    writeZemart({{"A1", 1}});
    const int boxes = plat::messageBoxCount();
    bool dialogSeen = false;
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        // With the focus on a button, F8 and F2 must do nothing: no box count change and no
        // dialog.
        QPushButton* b = button(w, "Satz löschen F8");
        b->setFocus();
        key(w, Qt::Key_F8);
        key(w, Qt::Key_F2);
        afterKeys([&, w] {
            dialogSeen = dialog() != nullptr;
            key(w, Qt::Key_Escape);
        });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    EXPECT_EQ(plat::messageBoxCount(), boxes);
    EXPECT_FALSE(dialogSeen);
    EXPECT_EQ(window(), nullptr);
}

// A table that no run completed: F3 and F5 ask before it goes out. Each box belongs to the window
// that asked (the print's question to the evaluation window, the export's to the export dialog,
// which belongs to the evaluation window), so none of them brings the main window to the front.
TEST_F(EvaluationWindow, PrintAndExportBoxesBelongToTheWindowThatAsked) {
    writeZemart({{"A1", 1}});
    vok::DBFILES(false, "C:\\VOKDATEN\\", false);
    // Marking a run as started, with no completion after it, makes the table one that no run
    // completed, so F3 and F5 ask first.
    vok::markRunStarted();
    tbl::DBCLOSEALL();
    QWidget *evaluation = nullptr, *exporting = nullptr;
    QWidget *printQuestion = nullptr, *exportDialog = nullptr, *exportQuestion = nullptr;
    const auto exportWindow = [] {
        return testsupport::shownWindowStartingWith(" Auswertung  Output");
    };
    // answerNo records the box's owner before it clicks Nein, so the owner is read while the box
    // still exists.
    const auto answerNo = [](QWidget** owner) {
        testsupport::onNextMessageBox([owner](QMessageBox* box) {
            *owner = testsupport::ownerOf(box);
            testsupport::clickButton(testsupport::buttonOf(box, "Nein"));
        });
    };
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        evaluation = w;
        answerNo(&printQuestion);
        key(w, Qt::Key_F3);
        afterKeys([&, w] {
            key(w, Qt::Key_F5);
            // F5 opens the export window asynchronously, so the steps wait until it is shown.
            testsupport::whenWaiting([&] { return exportWindow() != nullptr; },
                                     [&, w] {
                                         exporting = exportWindow();
                                         exportDialog = testsupport::ownerOf(exporting);
                                         answerNo(&exportQuestion);
                                         key(exporting, Qt::Key_F2);
                                         afterKeys([&, w] {
                                             key(exporting, Qt::Key_Escape);
                                             // The export window closes with Esc first, and only
                                             // then the evaluation window.
                                             afterKeys([w] { key(w, Qt::Key_Escape); });
                                         });
                                     });
        });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    ASSERT_NE(evaluation, nullptr);
    ASSERT_NE(exporting, nullptr);
    EXPECT_EQ(printQuestion, evaluation);
    EXPECT_EQ(exportDialog, evaluation);
    EXPECT_EQ(exportQuestion, exporting);
}

}  // namespace
