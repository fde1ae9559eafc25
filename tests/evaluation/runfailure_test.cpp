// The evaluation window over the real run when things go wrong: a run error (a sum too wide for
// its field, a full disk), a run killed by another program's kill -9, a ZEMART that another
// VOK->ZEM holds, a ZEMART of another structure. Driven by keys, headless.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QLabel>
#include <QTest>
#include <optional>

#include "common/windowvars.h"
#include "data/dbfiles.h"
#include "data/progressbar.h"
#include "evaltable/artcreate.h"
#include "evaltable/workareas.h"
#include "evaluation/dictedit.h"
#include "evaluation/evaltexts.h"
#include "evaluation/window_fixture.h"
#include "export/artoutput.h"
#include "platform/error/error.h"
#include "platform/gui/events.h"
#include "platform/gui/msgbox.h"
#include "platform/value/runtime.h"
#include "support/child_process.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace {

namespace tbl = plat::table;
using testsupport::kDialogTitle;
using testsupport::kWindowTitle;
using testsupport::shownWindow;

const std::string kOlderExport = "older export of the last complete run\r\n";

class RunFailure : public testsupport::EvaluationWindowTest {
  protected:
    RunFailure() {
        cwd_.write("floppy/VOK2ZEM.TXT", kOlderExport);
        period_ = vok::previousMonth(plat::today());
    }

    // Till-journal lines in the month the dialog proposes, one article each (or all of `artnr`).
    void tillLines(int count, double preis, const std::string& artnr = "") {
        const auto file = data("KJOURN.DBF");
        {
            auto t = tbl::DbfFile::open(file, tbl::OpenMode::Exclusive);
            for (int i = 0; i < count; ++i) {
                t->append();
                const auto put = [&](const char* f, const plat::Value& v) {
                    if (t->fieldIndex(f) >= 0) t->put(t->fieldIndex(f), v);
                };
                put("KDAT", plat::Value(period_.from));
                put("ARTNR",
                    plat::Value(artnr.empty() ? "49" + std::to_string(10000000000 + i) : artnr));
                put("GRUPP", plat::Value("AB"));
                put("ARTIKEL", plat::Value("Artikel"));
                put("ANZAL", plat::Value(1.0));
                put("PREIS", plat::Value(preis));
                put("STEUER", plat::Value(19.0));
                put("STINK", plat::Value(true));
                t->flush();
            }
        }
        demo::buildIndex(file, data("KDAT.NTX"), "DTOS(KDAT)");
    }

    // The texts of a window's labels.
    static std::vector<std::string> labels(QWidget* w) {
        std::vector<std::string> out;
        for (QLabel* l : w->findChildren<QLabel*>()) out.push_back(l->text().toStdString());
        return out;
    }
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    std::string exportFile() const { return cwd_.read("floppy/VOK2ZEM.TXT"); }

    vok::Period period_;
};

// A run that an error ends is reported as failed; nothing is exported, the last export file stays
// byte for byte, ZEMART is empty and the next opening says no evaluation, not a finished one.
TEST_F(RunFailure, ARunErrorIsReportedAsFailedAndNothingIsExported) {
    const struct Case {
        const char* name;
        int lines;
        double preis;
        const char* artnr;
        std::size_t sizeLimit;  // 0: none
        const char* error;
        const char* unchanged;  // what the error says stays as it was
    } cases[] = {
        {"PREIS past N(10,2)", 2, 6000000, "4000000000001", 0,
         "Zahl passt nicht in die Feldbreite von PREIS", ""},
        {"data folder full", 300, 10, "", 20000, plat::kDiskFull,
         "Damit endet die Auswertung: ZEMART wird geleert, die letzte Export-Datei und die Daten "
         "der Warenwirtschaft bleiben unverändert."},
        // ZEMART emptied, its index not built anew: the clean-up after that must not crash.
        {"no room for ZEMART.NTX", 300, 10, "", 1500, plat::kDiskFull,
         "Damit endet die Auswertung: ZEMART wird geleert, die letzte Export-Datei und die Daten "
         "der Warenwirtschaft bleiben unverändert."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tillLines(c.lines, c.preis, c.artnr);
        std::vector<std::string> errors;
        std::string unchanged;
        // The error box answered Abbrechen, then "Nein" to ending the program.
        const plat::ScopedErrorHandler box([&](const plat::ErrorInfo& e) -> plat::ErrorAction {
            if (errors.empty()) unchanged = e.unchanged;
            errors.push_back(e.description);
            throw plat::RuntimeError(e);
        });
        std::optional<testsupport::FileSizeLimit> disk;
        std::vector<std::string> shown;
        std::string windowStatus, reopened;
        bool mainEnabled = false;
        whenWaitingIn(kWindowTitle, [&](QWidget* w) {
            key(w, Qt::Key_F2);
            whenWaitingIn(kDialogTitle, [&](QWidget* d) {
                if (c.sizeLimit) disk.emplace(c.sizeLimit);
                key(d, Qt::Key_F2);
                testsupport::whenWaiting(
                    [] { return dialog() != nullptr; },
                    [&, d] {
                        disk.reset();
                        shown = labels(d);
                        windowStatus = status();
                        key(d, Qt::Key_Escape);
                        whenWaitingIn(kWindowTitle, [](QWidget* w2) { key(w2, Qt::Key_Escape); });
                    });
            });
        });
        vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
        disk.reset();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front(), c.error);
        EXPECT_EQ(unchanged, c.unchanged);
        EXPECT_TRUE(has(shown, vok::kRunFailed));
        EXPECT_TRUE(has(shown, vok::kRunFailedNoExport));
        EXPECT_FALSE(has(shown, vok::kRunCompleted));
        EXPECT_EQ(windowStatus, vok::kStatusFailed);
        EXPECT_EQ(exportFile(), kOlderExport);
        EXPECT_EQ(cwd_.read("floppy/VOK2ZEM.TXT").size(), kOlderExport.size());
        // The next opening: an empty table, no heading of a finished run.
        whenWaitingIn(kWindowTitle, [&](QWidget* w) {
            reopened = status();
            key(w, Qt::Key_Escape);
        });
        vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
        EXPECT_EQ(reopened, vok::kNoEvaluation);
        EXPECT_TRUE(main_->isEnabled());
        (void)mainEnabled;
        std::filesystem::remove(data("KJOURN.DBF"));
        writeBackOffice("VOKDATEN");
    }
}

// Esc ends a run part-way: the bar shows how far the run got, never a finished run.
TEST_F(RunFailure, AfterEscTheBarShowsHowFarTheRunGot) {
    tillLines(300, 10);
    double drawn = -1, maximum = -1;
    std::vector<std::string> shown;
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        key(w, Qt::Key_F2);
        whenWaitingIn(kDialogTitle, [&](QWidget* d) {
            key(d, Qt::Key_F2);
            key(d, Qt::Key_Escape);  // read by the run's first cancel poll, at line 100
            testsupport::whenWaiting(
                [] { return dialog() != nullptr; },
                [&, d] {
                    shown = labels(d);
                    for (QWidget* c : d->findChildren<QWidget*>())
                        if (auto* bar =
                                dynamic_cast<vok::PROGRESSBAR*>(plat::Window::fromWidget(c))) {
                            drawn = bar->drawn();
                            maximum = bar->maximum();
                        }
                    key(d, Qt::Key_Escape);
                    whenWaitingIn(kWindowTitle, [](QWidget* w2) { key(w2, Qt::Key_Escape); });
                });
        });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    EXPECT_TRUE(has(shown, vok::kRunCancelled));
    EXPECT_EQ(drawn, 100);
    EXPECT_EQ(maximum, 2000);
    EXPECT_EQ(exportFile(), kOlderExport);
}

// Another program kills a run part-way (kill -9): the table it leaves is shown as incomplete and
// goes into the export file only when the user says so.
TEST_F(RunFailure, AKilledRunLeavesATableShownAsIncomplete) {
    tillLines(300, 10);
    const std::string folder = data("").string();
    const std::string from = plat::DTOS(period_.from), to = plat::DTOS(period_.to);
    testsupport::ChildProcess run(KILLEDRUN_PROGRAM, {folder, from, to});
    ASSERT_TRUE(run.ready());
    run.kill(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(run.wait()));

    std::string heading, question;
    whenWaitingIn(kWindowTitle, [&](QWidget* w) {
        heading = status();
        plat::setNextAnswer(plat::MBID_NO);
        key(w, Qt::Key_F5);
        testsupport::whenWaiting(
            [] {
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (t->isVisible() && t->windowTitle().startsWith(" Auswertung  Output"))
                        return true;
                return false;
            },
            [&] {
                QWidget* x = nullptr;
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (t->isVisible() && t->windowTitle().startsWith(" Auswertung  Output")) x = t;
                key(x, Qt::Key_F2);
                testsupport::whenWaiting(
                    [] { return plat::queuedEvents() == 0; },
                    [&, x] {
                        question = plat::lastMessageBox().text;
                        key(x, Qt::Key_Escape);
                        whenWaitingIn(kWindowTitle, [](QWidget* w2) { key(w2, Qt::Key_Escape); });
                    });
            });
    });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    tbl::DBSELECTAREA(vok::kArtArea);
    const long records = static_cast<long>(tbl::LASTREC());
    EXPECT_GT(records, 0);
    EXPECT_EQ(heading, vok::incompleteRunHeading(period_.from, period_.to, records));
    EXPECT_NE(question.find("nicht zu Ende"), std::string::npos) << question;
    EXPECT_EQ(exportFile(), kOlderExport);
}

// Another VOK->ZEM (its own working folder, the same data folder) holds ZEMART: a German box,
// no window over nothing, and the main window comes back.
TEST_F(RunFailure, ZemartHeldByAnotherVokZemLeavesTheMainWindowUsable) {
    vok::DBFILES(false, "C:\\VOKDATEN\\", false);
    tbl::DBCLOSEALL();
    testsupport::TableHolder holder(HOLDTABLE_PROGRAM, data("ZEMART.DBF"));
    std::vector<std::string> errors;
    const plat::ScopedErrorHandler box([&](const plat::ErrorInfo& e) -> plat::ErrorAction {
        errors.push_back(e.description);
        throw plat::RuntimeError(e);
    });
    plat::setNextAnswer(plat::MBID_OK);
    const int boxes = plat::messageBoxCount();
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    EXPECT_EQ(plat::messageBoxCount(), boxes + 1);
    EXPECT_EQ(plat::lastMessageBox().text, vok::inUseText("C:\\VOKDATEN\\"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(main_->isEnabled());
}

// A ZEMART of another structure: replaced by an empty one when the window opens, no library text
// anywhere, and the main window is enabled again when the window closes.
TEST_F(RunFailure, ZemartOfAnotherStructureOpensAsAnEmptyEvaluation) {
    const std::vector<std::vector<tbl::FieldSpec>> layouts = {
        {{"STEUER", 'N', 6, 2}, {"FOO", 'C', 10, 0}},
        {{"ARTNR", 'N', 5, 0},
         {"STEUER", 'N', 6, 2},
         {"DATA", 'D', 8, 0},
         {"DATB", 'D', 8, 0},
         {"KNUMM", 'N', 8, 0}},
    };
    for (const auto& fields : layouts) {
        tbl::DBCLOSEALL();
        std::filesystem::remove(data("ZEMART.DBF"));
        std::filesystem::remove(data("ZEMART.NTX"));
        tbl::DBCREATE(data("ZEMART.DBF"), fields);
        {
            auto t = tbl::DbfFile::open(data("ZEMART.DBF"), tbl::OpenMode::Exclusive);
            t->append();
            t->put(0, plat::Value(7.0));
            t->flush();
        }
        std::vector<std::string> errors;
        const plat::ScopedErrorHandler box([&](const plat::ErrorInfo& e) -> plat::ErrorAction {
            errors.push_back(e.description);
            throw plat::RuntimeError(e);
        });
        std::string shown;
        bool mainDisabled = false;
        whenWaitingIn(kWindowTitle, [&](QWidget* w) {
            shown = status();
            mainDisabled = !main_->isEnabled();
            key(w, Qt::Key_Escape);
        });
        vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(shown, vok::kNoEvaluation);
        EXPECT_TRUE(mainDisabled);
        EXPECT_TRUE(main_->isEnabled());
    }
}

}  // namespace
