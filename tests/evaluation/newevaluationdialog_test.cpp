// The new-evaluation dialog, driven by keys: what it proposes, how the focus moves, how a run is
// started, followed and cancelled. The run itself is a stand-in here (the run's own tests check
// its sums); it writes a few ZEMART records or polls for a cancel.
#include "evaluation/newevaluationdialog.h"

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
#include "evaluation/dictedit.h"
#include "evaluation/dictedit_fixture.h"
#include "evaluation/evaltexts.h"
#include "evaluation/window_fixture.h"
#include "evaluation/zemrun.h"
#include "platform/gui/browse.h"
#include "platform/gui/events.h"
#include "platform/gui/msgbox.h"
#include "platform/value/runtime.h"

namespace {

using namespace evaltest;

// ---- The dialog

TEST_F(EvaluationWindow, DialogProposesThePreviousMonthAndMovesTheFocus) {
    // The dialog proposes the month before today, so the expected texts are computed the same way
    // instead of being fixed dates.
    const vok::Period month = vok::previousMonth(plat::today());
    std::vector<std::string> focus;
    std::string cursorWhileOpen;
    // Everything is set up as callbacks first. Only the AUSWERTUNG call below runs the window, so
    // the keys are sent from inside its event loop. The nesting follows the windows in the order
    // they open: the main window, then the dialog opened by F2.
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        key(w, Qt::Key_F2);
        whenWaitingIn(kDialogTitle, [&](QWidget* d) {
            // The cursor mode is read while the dialog is open. It is compared with "1" below and
            // with BROWSE_CURSOR_ROW after a run in the next test.
            cursorWhileOpen = std::to_string(browse()->cursorMode());
            // Each step records the focused field's text before it sends its key, so focus[i] is
            // the field that got key i. Return goes from → to, Return in "bis" stays, Up goes to →
            // from, PgDn stays in from, and Esc closes the dialog. That gives {from, to, to, from,
            // from}.
            const auto step = [&focus, d](Qt::Key k) {
                return [&focus, d, k] {
                    focus.push_back(focusText());
                    key(d, k);
                };
            };
            sequence({step(Qt::Key_Return), step(Qt::Key_Return), step(Qt::Key_Up),
                      step(Qt::Key_PageDown), step(Qt::Key_Escape), [] {
                          // After Esc has closed the dialog, the main window waits again. A second
                          // Esc closes it, so AUSWERTUNG returns and the checks can run.
                          whenWaitingIn(kWindowTitle, [](QWidget* w2) { key(w2, Qt::Key_Escape); });
                      }});
        });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    const std::string from = plat::DTOC(month.from), to = plat::DTOC(month.to);
    EXPECT_EQ(focus, (std::vector<std::string>{from, to, to, from, from}));
    EXPECT_EQ(cursorWhileOpen, "1");
    // gRequests gets one entry for each run the dialog starts. An empty list shows that the keys
    // never started a run.
    EXPECT_TRUE(gRequests.empty()) << "Esc without a run";
}

TEST_F(EvaluationWindow, F2FromTheGroupFieldRunsWithTheTypedGroup) {
    gRun = [](const vok::RunRequest&, vok::RunView& view) {
        // DBZAP empties area 15 first, so the browse afterwards shows exactly the two appended
        // rows.
        tbl::DBSELECTAREA(15);
        tbl::DBZAP();
        for (const char* a : {"X1", "X2"}) {
            tbl::DBAPPEND();
            tbl::FIELDPUT("ARTNR", plat::Value(std::string(a)));
        }
        view.status("running 2");
        view.refreshBrowse();
        vok::RunResult r;
        r.outcome = vok::RunOutcome::Completed;
        r.count = 5;
        r.nStueck = 1234;
        r.nNetto = 99.5;
        return r;
    };
    std::string phase, counter, shown;
    int rows = 0, cursorAfter = 0;
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        key(w, Qt::Key_F2);
        whenWaitingIn(kDialogTitle, [&](QWidget* d) {
            // The group field gets the focus only by the mouse; a click into its empty middle
            // puts the cursor at its start, so the group is typed without blanks in front.
            QLineEdit* group = d->findChildren<QLineEdit*>().at(2);
            // The group field is the third QLineEdit of the dialog. It is reached by a click
            // because the keys only move between the two date fields.
            QTest::mouseClick(win(d), Qt::LeftButton, {},
                              group->mapTo(d, QPoint(group->width() / 2, group->height() / 2)));
            testsupport::typeText(win(d), "12");
            key(d, Qt::Key_F2);
            // whenTrue waits until a run has been requested and the application waits for events
            // again, so the labels read inside show the finished run.
            testsupport::whenTrue(
                [] { return plat::appEventWaiting() && !gRequests.empty(); },
                [&, d] {
                    // The labels are searched by text, so the test does not depend on their order.
                    // The counter is built from r.count 5, not from the two written rows.
                    for (QLabel* l : d->findChildren<QLabel*>()) {
                        const std::string t = l->text().toStdString();
                        if (t == vok::kRunCompleted) phase = t;
                        if (t.find("Sätze wurden") != std::string::npos) counter = t;
                    }
                    // Another run from the start button.
                    button(d, "Auswertung Start  F2")->click();
                    // The second run is started with the button instead of the key. Its request is
                    // the second entry, and only then is the dialog closed.
                    testsupport::whenTrue(
                        [] { return plat::appEventWaiting() && gRequests.size() == 2; },
                        [&, d] {
                            key(d, Qt::Key_Escape);
                            whenWaitingIn(kWindowTitle, [&](QWidget* w2) {
                                // The status line is read in the main window after the dialog has
                                // closed. It is expected to show the period and the run's nStueck
                                // 1234 and nNetto 99.5 with two decimals.
                                shown = status();
                                rows = browse()->rowCount();
                                cursorAfter = browse()->cursorMode();
                                key(w2, Qt::Key_Escape);
                            });
                        });
                });
        });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    ASSERT_EQ(gRequests.size(), 2u);
    const vok::Period month = vok::previousMonth(plat::today());
    // "12" was typed from the field's start and is padded with blanks to 13 places. The untouched
    // article field arrives as 13 blanks.
    EXPECT_EQ(gRequests[0].group, "12           ");
    EXPECT_EQ(gRequests[0].article, std::string(13, ' '));
    EXPECT_EQ(gRequests[0].from, month.from);
    EXPECT_EQ(gRequests[0].to, month.to);
    EXPECT_FALSE(gRequests[0].mainJournal);
    EXPECT_EQ(phase, "Auswertung beendet!");
    // 5 right-aligned in nine places gives eight blanks in front.
    EXPECT_EQ(counter, "        5   Sätze wurden auswertet!");
    EXPECT_EQ(shown,
              "result " + plat::DTOC(month.from) + "-" + plat::DTOC(month.to) + " 1234 99.50 2");
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cursorAfter, plat::BROWSE_CURSOR_ROW);
}

// F2 (key or button) over a period that cannot be right starts no run: a message names the field,
// the cursor goes back into it at its start, ZEMART and the last export file stay as they were.
TEST_F(EvaluationWindow, F2OverAnImpossiblePeriodStartsNothing) {
    // ZEMART and the previous export file are written before the cases. The last two checks of
    // each case can then show that a refused F2 left both untouched.
    writeZemart({{"A1", 3}, {"B2", 0}});
    cwd_.write("floppy/VOK2ZEM.TXT", "the previous export\r\n");
    const QString title = QString::fromUtf8(vok::kPeriodTitle);
    struct Case {
        const char* from;  // typed over the field from its start; "" clears it (Ctrl+Y)
        const char* to;    // nullptr: left as proposed
        bool button;       // the start button instead of the key
        // The field the message is about: 1 for "Auswahl: vom", 2 for "bis".
        int field;
        std::string message;
    } cases[] = {
        {"34112026", nullptr, false, 1,
         "Im Feld \"Auswahl: vom\" steht kein gültiges Datum: 34.11.2026"},
        {"31022026", nullptr, true, 1,
         "Im Feld \"Auswahl: vom\" steht kein gültiges Datum: 31.02.2026"},
        {nullptr, "31112026", false, 2, "Im Feld \"bis\" steht kein gültiges Datum: 31.11.2026"},
        {"", nullptr, false, 1, "Im Feld \"Auswahl: vom\" fehlt das Datum."},
        {nullptr, "", true, 2, "Im Feld \"bis\" fehlt das Datum."},
        {"01122026", "30112026", false, 2,
         "Das Datum im Feld \"bis\" liegt vor dem Datum im Feld \"Auswahl: vom\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The fixture is shared by all cases of the loop, so waiting events and the run list of
        // the previous case are cleared first.
        drain();
        gRequests.clear();
        std::string shownText, shownTitle, focusLabel;
        int focusPos = 0;
        whenWaitingIn(kWindowTitle, [&](QWidget* w) {
            key(w, Qt::Key_F2);
            whenWaitingIn(kDialogTitle, [&](QWidget* d) {
                const auto type = [d](const char* text) {
                    return [d, text] {
                        // An empty text clears the field with Ctrl+Y. Typing the empty string
                        // after it then adds nothing.
                        if (*text == '\0') QTest::keyClick(win(d), Qt::Key_Y, Qt::ControlModifier);
                        testsupport::typeText(win(d), text);
                    };
                };
                std::vector<std::function<void()>> steps;
                // Typing starts in the from field, which has the focus when the dialog opens (see
                // the first test).
                if (c.from) steps.push_back(type(c.from));
                if (c.to) {
                    // Return moves the focus from field 1 to field 2 before the to text is typed.
                    steps.push_back([d] { key(d, Qt::Key_Return); });
                    steps.push_back(type(c.to));
                }
                steps.push_back([d, button = c.button] {
                    if (button) {
                        EvaluationWindow::button(d, "Auswertung Start  F2")->click();
                    } else {
                        key(d, Qt::Key_F2);
                    }
                });
                // The message box is modal, so its handler is set before the steps run. It reads
                // the text and the title, confirms with Return and, after that key has been
                // handled, finds where the focus went.
                testsupport::onNextMessageBox([&, d](QMessageBox* box) {
                    shownText = box->text().toStdString();
                    shownTitle = box->windowTitle().toStdString();
                    testsupport::keyToModal(Qt::Key_Return);
                    afterKeys([&, d] {
                        auto* field = dynamic_cast<vok::XBPGET*>(plat::SETAPPFOCUS());
                        const QList<QLineEdit*> edits = d->findChildren<QLineEdit*>();
                        // The position in the dialog's QLineEdit list plus one gives the same
                        // field number as c.field.
                        for (qsizetype i = 0; field && i < edits.size(); ++i)
                            if (edits[i] == field->widget()) focusLabel = std::to_string(i + 1);
                        // GETPOS 1 is the field's first place. A missing focus field gives 0, and
                        // that fails the check.
                        focusPos = field ? field->GETPOS() : 0;
                        key(d, Qt::Key_Escape);
                        whenWaitingIn(kWindowTitle, [](QWidget* w2) { key(w2, Qt::Key_Escape); });
                    });
                });
                sequence(steps);
            });
        });
        vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
        EXPECT_TRUE(gRequests.empty()) << "no run";
        EXPECT_EQ(shownText, c.message);
        EXPECT_EQ(shownTitle, vok::kPeriodTitle);
        EXPECT_EQ(focusLabel, std::to_string(c.field));
        EXPECT_EQ(focusPos, 1) << "the cursor at the field's start";
        EXPECT_EQ(artnrs(), (std::vector<std::string>{"A1", "B2"}));
        EXPECT_EQ(cwd_.read("floppy/VOK2ZEM.TXT"), "the previous export\r\n");
    }
}

// After a run the focus is in "Auswahl: vom" at its start, so that a new date can be typed at
// once, whatever was typed there before the run.
TEST_F(EvaluationWindow, AfterARunTypingGoesIntoTheFromFieldFromItsStart) {
    std::string before, after;
    int posAfter = 0;
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        key(w, Qt::Key_F2);
        whenWaitingIn(kDialogTitle, [&](QWidget* d) {
            testsupport::typeText(win(d), "01012000");  // the cursor ends behind the last place
            // F2 starts the run over a from date of 01.01.2000 and the proposed to date.
            key(d, Qt::Key_F2);
            testsupport::whenTrue(
                [] { return plat::appEventWaiting() && !gRequests.empty(); },
                [&, d] {
                    // After the run the field still shows the typed date, but its cursor has gone
                    // back to place 1.
                    before = focusText();
                    auto* field = dynamic_cast<vok::XBPGET*>(plat::SETAPPFOCUS());
                    posAfter = field ? field->GETPOS() : 0;
                    // "15" replaces the first two places, so 01.01.2000 becomes 15.01.2000. The
                    // typing starts at the field's start and does not insert.
                    testsupport::typeText(win(d), "15");
                    afterKeys([&, d] {
                        after = focusText();
                        key(d, Qt::Key_Escape);
                        whenWaitingIn(kWindowTitle, [](QWidget* w2) { key(w2, Qt::Key_Escape); });
                    });
                });
        });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    ASSERT_EQ(gRequests.size(), 1u);
    EXPECT_EQ(plat::DTOC(gRequests[0].from), "01.01.2000");
    EXPECT_EQ(before, "01.01.2000");
    EXPECT_EQ(posAfter, 1);
    EXPECT_EQ(after, "15.01.2000");
}

// Esc (or the close box) read by the poll cancels the run; the keys read with it are dropped.
TEST_F(EvaluationWindow, EscDuringARunCancelsAndNothingReadIsDispatched) {
    struct Case {
        const char* name;
        std::function<void(plat::Window* dlg)> cancel;
    } cases[] = {
        {"Esc",
         [](plat::Window* d) { plat::POSTAPPEVENT(plat::EVT_KEYBOARD, plat::KEY_ESC, {}, d); }},
        {"close box", [](plat::Window* d) { plat::POSTAPPEVENT(plat::EVT_CLOSE, {}, {}, d); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drain();
        gRequests.clear();
        const int boxes = plat::messageBoxCount();
        std::vector<bool> polls;
        gRun = [&polls, &c](const vok::RunRequest&, vok::RunView& view) {
            vok::RunResult r;
            polls.push_back(view.pollCancel());  // nothing waiting
            plat::Window* target = plat::SETAPPFOCUS();
            // F8 would ask for a delete if it were dispatched.
            plat::POSTAPPEVENT(plat::EVT_KEYBOARD, plat::KEY_F8, {}, target);
            c.cancel(target);
            // The loop goes on only while the last poll answered true, so the first false poll
            // ends it with count 100.
            for (int i = 0; i < 3 && (polls.empty() || polls.back()); ++i) {
                r.count += 100;
                polls.push_back(view.pollCancel());
            }
            // The last poll's answer decides the outcome: false, meaning cancel, gives Cancelled.
            r.outcome = polls.back() ? vok::RunOutcome::Completed : vok::RunOutcome::Cancelled;
            return r;
        };
        std::string phase, counter, shown;
        bool stillOpen = false;
        whenWaitingIn(kWindowTitle, [&](QWidget* w) {
            key(w, Qt::Key_F2);
            whenWaitingIn(kDialogTitle, [&](QWidget* d) {
                key(d, Qt::Key_F2);
                testsupport::whenTrue([] { return plat::appEventWaiting() && !gRequests.empty(); },
                                      [&, d] {
                                          // The dialog must still exist after the cancelled run,
                                          // since a cancel ends only the run.
                                          stillOpen = dialog() != nullptr;
                                          for (QLabel* l : d->findChildren<QLabel*>()) {
                                              const std::string t = l->text().toStdString();
                                              if (t == vok::kRunCancelled) phase = t;
                                              if (t.find("Sätze wurden") != std::string::npos)
                                                  counter = t;
                                          }
                                          key(d, Qt::Key_Escape);
                                          whenWaitingIn(kWindowTitle, [&](QWidget* w2) {
                                              shown = status();
                                              key(w2, Qt::Key_Escape);
                                          });
                                      });
            });
        });
        vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
        // The first poll sees nothing and answers true. The second reads F8 and the cancel
        // together and answers false, so there are exactly two polls.
        EXPECT_EQ(polls, (std::vector<bool>{true, false}));
        EXPECT_TRUE(stillOpen) << "a cancel ends the run, not the dialog";
        EXPECT_EQ(phase, "Auswertung durch Anwender abgebrochen!");
        EXPECT_EQ(counter, "      100   Sätze wurden auswertet!");
        EXPECT_EQ(shown, "Auswertung vom Anwender abgebrochen ");
        // An unchanged message box count shows that the F8 read with the cancel was dropped and
        // never asked for a delete.
        EXPECT_EQ(plat::messageBoxCount(), boxes);
    }
}

// The run's status line and browse refreshes reach the screen at most every 100 ms; the last
// ones always.
TEST_F(EvaluationWindow, PaintingFollowsTheRunAtMostEveryHundredMilliseconds) {
    // statusPaints starts at -1, so a view that is not a DialogRunView fails the EXPECT_GE below.
    int statusPaints = -1, calls = 0;
    std::chrono::steady_clock::duration took{};
    gRun = [&](const vok::RunRequest&, vok::RunView& view) {
        auto* v = dynamic_cast<vok::DialogRunView*>(&view);
        const auto start = std::chrono::steady_clock::now();
        // 20000 status lines and browse refreshes, with a poll at every 100th call: 200 polls.
        for (calls = 0; calls < 20000; ++calls) {
            view.status("running " + std::to_string(calls));
            view.refreshBrowse();
            if (calls % 100 == 0) view.pollCancel();
        }
        took = std::chrono::steady_clock::now() - start;
        statusPaints = v ? v->statusPaints : -1;
        return vok::RunResult{vok::RunOutcome::Completed};
    };
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        key(w, Qt::Key_F2);
        whenWaitingIn(kDialogTitle, [&](QWidget* d) {
            key(d, Qt::Key_F2);
            testsupport::whenTrue([] { return plat::appEventWaiting() && !gRequests.empty(); },
                                  [&, d] {
                                      key(d, Qt::Key_Escape);
                                      whenWaitingIn(kWindowTitle,
                                                    [](QWidget* w2) { key(w2, Qt::Key_Escape); });
                                  });
        });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    // The run time is measured in tenths of a second. At one paint per 100 ms, plus 2 for the
    // first and last, a run of 450 ms allows at most 4 + 2 = 6 paints.
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 100;
    EXPECT_GE(statusPaints, 1);
    EXPECT_LE(statusPaints, tenths + 2);
    EXPECT_EQ(calls, 20000);
}

}  // namespace
