// The two ways to the printout: F3 in the evaluation window and the menu item
// "Auswertung ~drucken " of the main window.
#include <QApplication>
#include <QMessageBox>
#include <QTableView>

#include "common/windowvars.h"
#include "evaluation/dictedit.h"
#include "frame/appsys.h"
#include "frame/mainwindow.h"
#include "platform/gui/application.h"
#include "platform/print/print.h"
#include "print/print_fixture.h"
#include "support/pdf_words.h"

namespace {

namespace pr = plat::print;
namespace tbl = plat::table;
using testsupport::kTitle;

class PrintEntry : public testsupport::PrintFixture {
  protected:
    // Every test prints to a single PDF printer named "PDF" that writes into the out folder; the
    // destructor restores the system printers for later tests.
    PrintEntry() { pr::usePdfPrinters({"PDF"}, "PDF", cwd_.path("out")); }
    ~PrintEntry() override { pr::useSystemPrinters(); }

    // The article numbers of a printed job, top to bottom.
    static std::vector<std::string> printedArticles() {
        // Keeps the words of five characters that begin with 'A', the shape of the article numbers
        // fill writes (A0001 and on), in page order.
        std::vector<std::string> out;
        for (const auto& page : testsupport::pdfPages(pr::lastPdfJob()))
            for (const auto& w : page.words)
                if (w.text.size() == 5 && w.text[0] == 'A') out.push_back(w.text);
        return out;
    }
    // Answers the printer choice with Enter once it waits.
    static void confirmPrinterChoice() {
        // Registered before the print starts. Once the printer choice waits for input, Enter takes
        // the entry already selected.
        testsupport::whenShown(kTitle, [](QWidget* dlg) {
            testsupport::whenWaiting(
                [] { return true; },
                [dlg] { QTest::keyClick(dlg->windowHandle(), Qt::Key_Return); });
        });
    }
};

// Null while no such window is visible, which is what the wait conditions below rely on.
QWidget* evaluationWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(" Auswertung  f")) return w;
    return nullptr;
}

TEST_F(PrintEntry, F3InTheEvaluationWindowPrintsItsTable) {
    if (!testsupport::havePdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Records are appended as 3, 1, 2, so an output of A0001, A0002, A0003 shows that the print
    // follows the index and not the record order.
    fill(3, {3, 1, 2});
    tbl::DBCLOSEALL();
    plat::Dialog main(plat::APPDESKTOP(), nullptr, {192, 144}, {640, 480});
    main.create();
    main.show();
    plat::Pos pos{192, 144};
    plat::Size size{640, 480};
    vok::windowvars::declare();
    vok::windowvars::publishMainDialog(&main);
    vok::windowvars::publishPlacement(&pos, &size);

    // The last job before the test; a different one afterwards means this test printed.
    const auto before = pr::lastPdfJob();
    bool browseHadFocus = false;
    // Once the evaluation window exists, the printer answer is queued and F3 pressed. The test
    // then waits for a new job, with the program waiting for events again and the printer choice
    // gone, before checking focus and closing with Escape.
    testsupport::whenWaiting(
        [] { return evaluationWindow() != nullptr; },
        [&] {
            confirmPrinterChoice();
            QTest::keyClick(evaluationWindow()->windowHandle(), Qt::Key_F3);
            testsupport::whenTrue(
                [before] {
                    return pr::lastPdfJob() != before && plat::appEventWaiting() &&
                           !testsupport::shownWindow(kTitle);
                },
                [&] {
                    // The window manager activates the window a moment after the program asked;
                    // then the keys go to the widget that has the focus.
                    EXPECT_TRUE(QTest::qWaitForWindowActive(evaluationWindow()))
                        << "the evaluation window is active again";
                    browseHadFocus =
                        qobject_cast<QTableView*>(QApplication::focusWidget()) != nullptr;
                    QTest::keyClick(evaluationWindow()->windowHandle(), Qt::Key_Escape);
                });
        });
    vok::AUSWERTUNG({"C:\\VOKDATEN\\", false, {}});
    // Take what the window left for the main loop.
    plat::Value mp1, mp2;
    plat::Window* target = nullptr;
    // Takes events with a 0.1 s timeout until none is left.
    while (plat::APPEVENT(mp1, mp2, target, 0.1) != plat::EVT_NONE) {
    }
    ASSERT_NE(pr::lastPdfJob(), before);
    EXPECT_EQ(printedArticles(), (std::vector<std::string>{"A0001", "A0002", "A0003"}));
    EXPECT_TRUE(browseHadFocus) << "the focus goes back to the browse";
}

TEST_F(PrintEntry, MenuItemReopensTheTableAndPrintsItFromTheTop) {
    if (!testsupport::havePdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    fill(3, {3, 1, 2});
    tbl::DBCLOSEALL();
    vok::APPSYS();
    // Ending the program throws, so MAIN returns to the test through the catch below instead of
    // ending the process.
    plat::setEndHook([](int code) { throw testsupport::ProgramEnded{code}; });
    const auto before = pr::lastPdfJob();
    bool orderAfter = false;
    testsupport::whenWaiting(
        [] { return tbl::workspace().area(vok::kArtArea).used(); },
        [&] {
            // Record order, on the last record: the menu's print starts over from the index.
            tbl::DBSELECTAREA(vok::kArtArea);
            // Record order and the last record, so the expected output shows that the menu's print
            // starts from the top of the index.
            tbl::ORDSETFOCUS(0);
            tbl::DBGOBOTTOM();
            plat::Menu* menu = vok::mainWindow()->menuBar()->menu(1);
            ASSERT_EQ(menu->itemCaption(2), "Auswertung ~drucken ");
            confirmPrinterChoice();
            menu->selectItem(2);
            testsupport::whenTrue(
                [before] {
                    return pr::lastPdfJob() != before && plat::appEventWaiting() &&
                           !testsupport::shownWindow(kTitle);
                },
                [&] {
                    orderAfter = tbl::workspace().area(vok::kArtArea).order() == 1;
                    // The Escape on the main window raises a question. "Ja" ends the program, and
                    // the end hook turns that into ProgramEnded.
                    testsupport::onNextMessageBox([](QMessageBox* box) {
                        testsupport::clickButton(testsupport::buttonOf(box, "Ja"));
                    });
                    QTest::keyClick(testsupport::windowOf(vok::mainWindow()->widget()),
                                    Qt::Key_Escape);
                });
        });
    try {
        vok::MAIN();
    } catch (const testsupport::ProgramEnded&) {
    }
    plat::setEndHook({});
    ASSERT_NE(pr::lastPdfJob(), before);
    EXPECT_EQ(printedArticles(), (std::vector<std::string>{"A0001", "A0002", "A0003"}));
    EXPECT_TRUE(orderAfter) << "the table stays open with its index";
}

}  // namespace
