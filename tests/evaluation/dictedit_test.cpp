// The evaluation window and the new-evaluation dialog, driven by keys: what they show, how the
// focus moves, how a run is started, followed and cancelled. The run itself is a stand-in here
// (the run's own tests check its sums); it writes a few ZEMART records or polls for a cancel.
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
#include "evaluation/evaltexts.h"
#include "evaluation/newevaluationdialog.h"
#include "evaluation/window_fixture.h"
#include "evaluation/zemrun.h"
#include "platform/gui/browse.h"
#include "platform/gui/events.h"
#include "platform/gui/msgbox.h"
#include "platform/value/runtime.h"

// ---- The stand-in run

namespace {
std::function<vok::RunResult(const vok::RunRequest&, vok::RunView&)> gRun;
std::vector<vok::RunRequest> gRequests;
}  // namespace

namespace vok {
RunResult ZEMJOB(const RunRequest& request, RunView& view) {
    gRequests.push_back(request);
    return gRun ? gRun(request, view) : RunResult{RunOutcome::Completed};
}
std::string runStatusText(plat::Date, plat::Date, double, double, long count) {
    return "running " + std::to_string(count);
}
std::string dialogResultText(plat::Date from, plat::Date to, double nStueck, double nNetto,
                             long records) {
    return "result " + plat::DTOC(from) + "-" + plat::DTOC(to) + " " +
           plat::LTRIM(plat::STR(nStueck, 12)) + " " + plat::LTRIM(plat::STR(nNetto, 12, 2)) + " " +
           std::to_string(records);
}
}  // namespace vok

namespace {

namespace tbl = plat::table;
using testsupport::kDialogTitle;
using testsupport::kWindowTitle;
using testsupport::shownWindow;
using testsupport::whenShown;

struct Row {
    const char* artnr;
    double knumm;
};

// Writes ZEMART in C:\VOKDATEN with these records (period November 2026).
void writeZemart(const std::vector<Row>& rows) {
    vok::DBFILES(false, "C:\\VOKDATEN\\", false);
    tbl::DBSELECTAREA(15);
    tbl::DBZAP();
    for (const Row& r : rows) {
        tbl::DBAPPEND();
        tbl::FIELDPUT("ARTNR", plat::Value(std::string(r.artnr)));
        tbl::FIELDPUT("KNUMM", plat::Value(r.knumm));
        tbl::FIELDPUT("DATA", plat::Value(plat::Date::fromYmd(2026, 11, 1)));
        tbl::FIELDPUT("DATB", plat::Value(plat::Date::fromYmd(2026, 11, 30)));
        tbl::FIELDPUT("ANZAL", plat::Value(3.0));
    }
    tbl::DBCOMMIT();
    tbl::DBCLOSEALL();
}

std::vector<std::string> artnrs() {
    std::vector<std::string> out;
    tbl::DBSELECTAREA(15);
    tbl::DBGOTOP();
    while (!tbl::DBEOF()) {
        out.push_back(plat::TRIM(tbl::FIELDGET("ARTNR").text()));
        tbl::DBSKIP();
    }
    return out;
}

class EvaluationWindow : public testsupport::EvaluationWindowTest {
  protected:
    EvaluationWindow() {
        gRun = nullptr;
        gRequests.clear();
    }
    // Before the fixture's drain: what is left in the queue meets no stand-in run.
    ~EvaluationWindow() override { gRun = nullptr; }
    static plat::Browse* browse() {
        auto* view = window()->findChild<QTableView*>();
        return dynamic_cast<plat::Browse*>(plat::Window::fromWidget(view));
    }
    static QPushButton* button(QWidget* w, const char* caption) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(caption)) return b;
        return nullptr;
    }
    static std::string focusText() {
        auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return e ? e->text().toStdString() : "<no field>";
    }
    // Runs the steps one after the other, each once the keys of the one before were handled.
    static void sequence(std::vector<std::function<void()>> steps, std::size_t i = 0) {
        if (i >= steps.size()) return;
        afterKeys([steps, i] {
            steps[i]();
            sequence(steps, i + 1);
        });
    }
    // Runs fn once the keys sent so far have been handled and a loop waits again.
    static void afterKeys(std::function<void()> fn) {
        testsupport::whenTrue([] { return plat::appEventWaiting() && plat::queuedEvents() == 0; },
                              std::move(fn));
    }
};

// ---- What the window and dialog decide, without windows

TEST(EvaluationTexts, PreviousMonth) {
    struct Case {
        int y, m, d;
        const char* from;
        const char* to;
    } cases[] = {
        {2026, 12, 17, "01.11.2026", "30.11.2026"}, {2026, 12, 1, "01.11.2026", "30.11.2026"},
        {2027, 1, 31, "01.12.2026", "31.12.2026"},  {2024, 3, 5, "01.02.2024", "29.02.2024"},
        {2023, 3, 31, "01.02.2023", "28.02.2023"},
    };
    for (const Case& c : cases) {
        const vok::Period p = vok::previousMonth(plat::Date::fromYmd(c.y, c.m, c.d));
        EXPECT_EQ(plat::DTOC(p.from), c.from);
        EXPECT_EQ(plat::DTOC(p.to), c.to);
    }
}

TEST(EvaluationTexts, FieldNavigation) {
    struct Case {
        int key, n;
        std::optional<int> to;
    } cases[] = {
        {plat::KEY_ENTER, 1, 2},
        {plat::KEY_ENTER, 2, std::nullopt},
        {plat::KEY_DOWN, 1, 2},
        {plat::KEY_TAB, 1, 2},
        {plat::KEY_UP, 2, 1},
        {plat::KEY_UP, 3, 2},
        {plat::KEY_UP, 1, std::nullopt},
        {plat::KEY_ENTER, 3, std::nullopt},
        {plat::KEY_PGDN, 1, std::nullopt},
        {plat::KEY_ESC, 2, std::nullopt},
        {plat::KEY_GOTO, 1, 1},
        {plat::KEY_GOTO, 3, std::nullopt},
        {'A', 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " in " + std::to_string(c.n));
        EXPECT_EQ(vok::artEditTarget(c.key, c.n, 2), c.to);
    }
}

TEST(EvaluationTexts, PeriodProblems) {
    const std::string from = "Im Feld \"Auswahl: vom\" ";
    const std::string to = "Im Feld \"bis\" ";
    const std::string reversed =
        "Das Datum im Feld \"bis\" liegt vor dem Datum im Feld \"Auswahl: vom\".";
    struct Case {
        const char* from;
        const char* to;
        int field;  // 0: the run may start
        std::string message;
    } cases[] = {
        {"01.11.2026", "30.11.2026", 0, ""},
        {"30.11.2026", "30.11.2026", 0, ""},
        {"29.02.2024", "01.03.2024", 0, ""},
        {"34.11.2026", "30.11.2026", 1, from + "steht kein gültiges Datum: 34.11.2026"},
        {"31.02.2026", "30.11.2026", 1, from + "steht kein gültiges Datum: 31.02.2026"},
        {"29.02.2026", "30.11.2026", 1, from + "steht kein gültiges Datum: 29.02.2026"},
        {"01.13.2026", "30.11.2026", 1, from + "steht kein gültiges Datum: 01.13.2026"},
        {"3 .11.2026", "30.11.2026", 1, from + "steht kein gültiges Datum: 3 .11.2026"},
        {"  .  .    ", "30.11.2026", 1, from + "fehlt das Datum."},
        {"01.11.2026", "31.11.2026", 2, to + "steht kein gültiges Datum: 31.11.2026"},
        {"01.11.2026", "  .  .    ", 2, to + "fehlt das Datum."},
        {"  .  .    ", "  .  .    ", 1, from + "fehlt das Datum."},
        {"01.12.2026", "30.11.2026", 2, reversed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " - " + c.to);
        const auto problem = vok::periodProblem(c.from, c.to);
        EXPECT_EQ(problem ? problem->field : 0, c.field);
        EXPECT_EQ(problem ? problem->message : "", c.message);
    }
}

TEST(EvaluationTexts, TitlesAndLines) {
    EXPECT_EQ(vok::windowTitle(false, "C:\\VOKDATEN\\"), " Auswertung  für ZEM:   C:\\VOKDATEN\\");
    EXPECT_EQ(vok::windowTitle(true, "C:\\X\\"), " Auswertung Zentrale für ZEM:   C:\\X\\");
    EXPECT_EQ(vok::lastRunHeading(plat::Date::fromYmd(2026, 11, 1),
                                  plat::Date::fromYmd(2026, 11, 30), 42),
              "Letzte Auswertung vom  01.11.2026  bis  30.11.2026       42 Sätze");
    EXPECT_EQ(vok::counterLine(1234), "     1234   Sätze wurden auswertet!");
}

// ---- The window

TEST_F(EvaluationWindow, EmptyTableDisablesTheMainWindowAndEscCloses) {
    bool mainEnabled = true;
    std::string shown;
    int rows = -1;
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
    EXPECT_EQ(tableIn(15), "ZEMART.DBF") << "the table stays open";
}

TEST_F(EvaluationWindow, HeadingOfTheLastRunAndTheBrowse) {
    std::vector<Row> rows;
    for (int i = 0; i < 42; ++i) rows.push_back({nullptr, 0});
    std::vector<std::string> numbers;
    for (int i = 0; i < 42; ++i) numbers.push_back("A" + std::to_string(100 + (i * 17) % 42));
    for (int i = 0; i < 42; ++i)
        rows[static_cast<size_t>(i)].artnr = numbers[static_cast<size_t>(i)].c_str();
    rows[0].knumm = 126;  // A100, the first in ARTNR order
    writeZemart(rows);

    std::string shown, firstCell, lastVisible;
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        shown = status();
        firstCell = browse()->cellText(1, 2);

        key(w, Qt::Key_End);  // pans; nothing moves
        QTest::keyClick(win(w), Qt::Key_PageDown, Qt::ControlModifier);
        afterKeys([&, w] {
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
        plat::setNextAnswer(plat::MBID_NO);
        key(w, Qt::Key_F8);
        afterKeys([&, w] {
            afterNo = artnrs();
            boxText = plat::lastMessageBox().text + "|" + plat::lastMessageBox().title;
            tbl::DBSELECTAREA(15);
            tbl::DBGOTOP();  // A1, the first in ARTNR order (record 2)
            browse()->refreshAll();
            plat::setNextAnswer(plat::MBID_YES);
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
    vok::markRunStarted();
    tbl::DBCLOSEALL();
    QWidget *evaluation = nullptr, *exporting = nullptr;
    QWidget *printQuestion = nullptr, *exportDialog = nullptr, *exportQuestion = nullptr;
    const auto exportWindow = [] {
        return testsupport::shownWindowStartingWith(" Auswertung  Output");
    };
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
            testsupport::whenWaiting([&] { return exportWindow() != nullptr; },
                                     [&, w] {
                                         exporting = exportWindow();
                                         exportDialog = testsupport::ownerOf(exporting);
                                         answerNo(&exportQuestion);
                                         key(exporting, Qt::Key_F2);
                                         afterKeys([&, w] {
                                             key(exporting, Qt::Key_Escape);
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

// ---- The dialog

TEST_F(EvaluationWindow, DialogProposesThePreviousMonthAndMovesTheFocus) {
    const vok::Period month = vok::previousMonth(plat::today());
    std::vector<std::string> focus;
    std::string cursorWhileOpen;
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        key(w, Qt::Key_F2);
        whenWaitingIn(kDialogTitle, [&](QWidget* d) {
            cursorWhileOpen = std::to_string(browse()->cursorMode());
            const auto step = [&focus, d](Qt::Key k) {
                return [&focus, d, k] {
                    focus.push_back(focusText());
                    key(d, k);
                };
            };
            sequence({step(Qt::Key_Return), step(Qt::Key_Return), step(Qt::Key_Up),
                      step(Qt::Key_PageDown), step(Qt::Key_Escape), [] {
                          whenWaitingIn(kWindowTitle, [](QWidget* w2) { key(w2, Qt::Key_Escape); });
                      }});
        });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    const std::string from = plat::DTOC(month.from), to = plat::DTOC(month.to);
    EXPECT_EQ(focus, (std::vector<std::string>{from, to, to, from, from}));
    EXPECT_EQ(cursorWhileOpen, "1");
    EXPECT_TRUE(gRequests.empty()) << "Esc without a run";
}

TEST_F(EvaluationWindow, F2FromTheGroupFieldRunsWithTheTypedGroup) {
    gRun = [](const vok::RunRequest&, vok::RunView& view) {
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
            QTest::mouseClick(win(d), Qt::LeftButton, {},
                              group->mapTo(d, QPoint(group->width() / 2, group->height() / 2)));
            testsupport::typeText(win(d), "12");
            key(d, Qt::Key_F2);
            testsupport::whenTrue(
                [] { return plat::appEventWaiting() && !gRequests.empty(); },
                [&, d] {
                    for (QLabel* l : d->findChildren<QLabel*>()) {
                        const std::string t = l->text().toStdString();
                        if (t == vok::kRunCompleted) phase = t;
                        if (t.find("Sätze wurden") != std::string::npos) counter = t;
                    }
                    // Another run from the start button.
                    button(d, "Auswertung Start  F2")->click();
                    testsupport::whenTrue(
                        [] { return plat::appEventWaiting() && gRequests.size() == 2; },
                        [&, d] {
                            key(d, Qt::Key_Escape);
                            whenWaitingIn(kWindowTitle, [&](QWidget* w2) {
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
    EXPECT_EQ(gRequests[0].group, "12           ");
    EXPECT_EQ(gRequests[0].article, std::string(13, ' '));
    EXPECT_EQ(gRequests[0].from, month.from);
    EXPECT_EQ(gRequests[0].to, month.to);
    EXPECT_FALSE(gRequests[0].mainJournal);
    EXPECT_EQ(phase, "Auswertung beendet!");
    EXPECT_EQ(counter, "        5   Sätze wurden auswertet!");
    EXPECT_EQ(shown,
              "result " + plat::DTOC(month.from) + "-" + plat::DTOC(month.to) + " 1234 99.50 2");
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cursorAfter, plat::BROWSE_CURSOR_ROW);
}

// F2 (key or button) over a period that cannot be right starts no run: a message names the field,
// the cursor goes back into it at its start, ZEMART and the last export file stay as they were.
TEST_F(EvaluationWindow, F2OverAnImpossiblePeriodStartsNothing) {
    writeZemart({{"A1", 3}, {"B2", 0}});
    cwd_.write("floppy/VOK2ZEM.TXT", "the previous export\r\n");
    const QString title = QString::fromUtf8(vok::kPeriodTitle);
    struct Case {
        const char* from;  // typed over the field from its start; "" clears it (Ctrl+Y)
        const char* to;    // nullptr: left as proposed
        bool button;       // the start button instead of the key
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
        drain();
        gRequests.clear();
        std::string shownText, shownTitle, focusLabel;
        int focusPos = 0;
        whenWaitingIn(kWindowTitle, [&](QWidget* w) {
            key(w, Qt::Key_F2);
            whenWaitingIn(kDialogTitle, [&](QWidget* d) {
                const auto type = [d](const char* text) {
                    return [d, text] {
                        if (*text == '\0') QTest::keyClick(win(d), Qt::Key_Y, Qt::ControlModifier);
                        testsupport::typeText(win(d), text);
                    };
                };
                std::vector<std::function<void()>> steps;
                if (c.from) steps.push_back(type(c.from));
                if (c.to) {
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
                testsupport::onNextMessageBox([&, d](QMessageBox* box) {
                    shownText = box->text().toStdString();
                    shownTitle = box->windowTitle().toStdString();
                    testsupport::keyToModal(Qt::Key_Return);
                    afterKeys([&, d] {
                        auto* field = dynamic_cast<vok::XBPGET*>(plat::SETAPPFOCUS());
                        const QList<QLineEdit*> edits = d->findChildren<QLineEdit*>();
                        for (qsizetype i = 0; field && i < edits.size(); ++i)
                            if (edits[i] == field->widget()) focusLabel = std::to_string(i + 1);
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
            key(d, Qt::Key_F2);
            testsupport::whenTrue(
                [] { return plat::appEventWaiting() && !gRequests.empty(); },
                [&, d] {
                    before = focusText();
                    auto* field = dynamic_cast<vok::XBPGET*>(plat::SETAPPFOCUS());
                    posAfter = field ? field->GETPOS() : 0;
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
            for (int i = 0; i < 3 && (polls.empty() || polls.back()); ++i) {
                r.count += 100;
                polls.push_back(view.pollCancel());
            }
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
        EXPECT_EQ(polls, (std::vector<bool>{true, false}));
        EXPECT_TRUE(stillOpen) << "a cancel ends the run, not the dialog";
        EXPECT_EQ(phase, "Auswertung durch Anwender abgebrochen!");
        EXPECT_EQ(counter, "      100   Sätze wurden auswertet!");
        EXPECT_EQ(shown, "Auswertung vom Anwender abgebrochen ");
        EXPECT_EQ(plat::messageBoxCount(), boxes);
    }
}

// The run's status line and browse refreshes reach the screen at most every 100 ms; the last
// ones always.
TEST_F(EvaluationWindow, PaintingFollowsTheRunAtMostEveryHundredMilliseconds) {
    int statusPaints = -1, calls = 0;
    std::chrono::steady_clock::duration took{};
    gRun = [&](const vok::RunRequest&, vok::RunView& view) {
        auto* v = dynamic_cast<vok::DialogRunView*>(&view);
        const auto start = std::chrono::steady_clock::now();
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
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 100;
    EXPECT_GE(statusPaints, 1);
    EXPECT_LE(statusPaints, tenths + 2);
    EXPECT_EQ(calls, 20000);
}

}  // namespace
