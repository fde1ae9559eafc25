// The menu bar: its menus and items as the user sees them, "Beenden " and the help item.
#include "frame/menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "data/dialog_support.h"
#include "evaltable/artcreate.h"
#include "frame/appsys.h"
#include "frame/instance.h"
#include "frame/mainwindow.h"
#include "platform/gui/application.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgbox.h"
#include "platform/print/print.h"
#include "platform/table/table.h"
#include "resources/images.h"
#include "support/gui_app.h"
#include "support/path_guard.h"
#include "support/temp_cwd.h"

namespace {

using testsupport::ProgramEnded;

// The export dialog, when it is up.
QWidget* exportDialog() { return testsupport::shownWindowStartingWith(" Auswertung  Output"); }

// Each test gets a temporary working folder whose "drive" subfolder, holding VOKDATEN, is mapped
// as drive C:; the GUI and resources are started before APPSYS runs, and the fixture keeps the
// menu bar that APPMENU returns.
class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cwd.mkdirs("drive/VOKDATEN");
        cwd.mapDrive('c', "drive");
        testsupport::startGui();
        vok::registerResources();
        // Ending the program throws ProgramEnded instead, so a test can leave the main loop with
        // the exit code and go on checking; TearDown clears the hook again.
        plat::setEndHook([](int code) { throw ProgramEnded{code}; });
        vok::APPSYS();
        bar = vok::APPMENU();
    }
    void TearDown() override { plat::setEndHook({}); }

    // Runs the main loop until the program ends; returns the exit code.
    static int runMain() {
        // The tests queue their menu choices and timed actions first, then call this; the exit
        // code comes only from the ProgramEnded that the end hook throws.
        try {
            vok::MAIN();
        } catch (const ProgramEnded& e) {
            return e.code;
        }
    }

    testsupport::TempCwd cwd;
    plat::MenuBar* bar = nullptr;
};

// The expected menus are listed top to bottom, and a null caption marks a separator.
TEST_F(MenuTest, FourMenusWithCheckedItemsAndPlainSeparators) {
    struct Menu {
        std::string title;
        std::vector<const char*> items;  // nullptr: separator
    };
    // Every menu title except the help menu ends in 13 blanks.
    const std::string b13(13, ' ');
    const std::vector<Menu> expected = {
        {"~Auswertung " + b13,
         {"~Auswertung neu / zeigen ", "Auswertung ~drucken ", "Auswertung ~Output ", nullptr,
          "Beenden "}},
        {"~Parameter" + b13, {"Parameter "}},
        {"~Filial-Ordner" + b13, {"Filial Ordner"}},
        {"~Hilfe",
         {"Hilfe ~VOK->ZEM", nullptr, "~Email versenden", nullptr, "~Produktinformation"}},
    };
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->numItems(), 4);
    int checked = 0;
    // plat::Menu and its items count from 1, while the expected list and Qt's action list count
    // from 0, hence each "- 1".
    for (int m = 1; m <= 4; ++m) {
        const Menu& e = expected[static_cast<size_t>(m - 1)];
        plat::Menu* menu = bar->menu(m);
        EXPECT_EQ(menu->title, e.title);
        ASSERT_EQ(menu->numItems(), static_cast<int>(e.items.size()));
        auto* qm = qobject_cast<QMenu*>(menu->widget());
        ASSERT_NE(qm, nullptr);
        EXPECT_FALSE(qm->isVisible()) << "menus open only when chosen";
        for (int i = 1; i <= menu->numItems(); ++i) {
            const char* caption = e.items[static_cast<size_t>(i - 1)];
            QAction* a = qm->actions().at(i - 1);
            SCOPED_TRACE(caption ? caption : "separator");
            if (!caption) {
                EXPECT_TRUE(menu->isSeparator(i));
                EXPECT_TRUE(a->isSeparator());
                EXPECT_FALSE(a->isChecked());
                continue;
            }
            EXPECT_EQ(menu->itemCaption(i), caption);
            // Every item that is not a separator must be checked, in the plat view and as a
            // checkable QAction alike.
            EXPECT_TRUE(menu->isItemChecked(i));
            EXPECT_TRUE(a->isCheckable() && a->isChecked());
            checked += a->isChecked() ? 1 : 0;
        }
    }
    // Nine is the number of non-separator items: 4 in Auswertung, 1 in Parameter, 1 in
    // Filial-Ordner and 3 in Hilfe.
    EXPECT_EQ(checked, 9);
    EXPECT_EQ(bar->widget()->font(), plat::compoundFont("8.Helv"));
    auto* qbar = qobject_cast<QMenuBar*>(bar->widget());
    ASSERT_NE(qbar, nullptr);
    // Qt shows the '~' mnemonic of the plat title as '&'.
    EXPECT_EQ(qbar->actions().at(0)->text(), QString("&Auswertung ") + QString(13, ' '));
}

TEST_F(MenuTest, BeendenEndsAtOnceWithoutAQuestion) {
    const int boxes = plat::messageBoxCount();
    // Item 5 of menu 1 is "Beenden " (item 4 is the separator). The program must end with code 0,
    // show no further message box and remove the instance marker from the working folder.
    bar->menu(1)->selectItem(5);
    EXPECT_EQ(runMain(), 0);
    EXPECT_EQ(plat::messageBoxCount(), boxes);
    EXPECT_FALSE(std::filesystem::exists(cwd.path(vok::kMarkerFile)));
}

TEST_F(MenuTest, HelpWithoutItsPageShowsHerror) {
    // PATH is pointed at the empty working folder, so no help viewer can be found either.
    testsupport::PathGuard path(cwd.path(""));  // no help viewer either
    // The answer for the coming error box is set beforehand, so the box closes without user input.
    plat::setNextAnswer(plat::MBID_OK);
    bar->menu(4)->selectItem(1);
    // After 200 ms Beenden is chosen; without it the main loop would not end and runMain would not
    // return.
    testsupport::later(200, [this] { bar->menu(1)->selectItem(5); });
    EXPECT_EQ(runMain(), 0);
    EXPECT_EQ(plat::lastMessageBox().kind, "MSGBOX");
    EXPECT_EQ(plat::lastMessageBox().text, "HTML-Hilfe ist nicht installiert          ");
    EXPECT_EQ(plat::lastMessageBox().title, "Fehler");
}

// Every menu item finds ZEMART as it is on disk, whatever ran before: a print that ended without
// a printer does not leave the export without the evaluation.
TEST_F(MenuTest, OutputAfterAPrintWithoutPrinterFindsTheEvaluation) {
    // Three ZEMART records with ANZAL 2 are appended, and all tables are closed so the file on
    // disk holds them before the menus run.
    vok::openEvaluationTable("C:\\VOKDATEN\\", vok::ZemartOpener::Tables);
    for (const char* artnr : {"100", "200", "300"}) {
        plat::table::DBAPPEND();
        plat::table::FIELDPUT("ARTNR", plat::Value(std::string(artnr)));
        plat::table::FIELDPUT("ANZAL", plat::Value(2.0));
    }
    plat::table::DBCLOSEALL();
    // No printer is offered, and PDF output would go to the working folder.
    plat::print::usePdfPrinters({}, "", cwd.path(""));  // no printer installed

    plat::setNextAnswer(plat::MBID_OK);
    // Item 2 prints. Once the print error box is seen, item 3 opens the export. Once that dialog
    // is up, its title and status label are read, it is closed with Escape, and Beenden follows
    // 100 ms later.
    bar->menu(1)->selectItem(2);
    std::string printBox, exportTitle, exportStatus;
    testsupport::whenTrue(
        [] { return plat::lastMessageBox().title == "Auswertung drucken"; },
        [&] {
            printBox = plat::lastMessageBox().text;
            bar->menu(1)->selectItem(3);
            testsupport::whenTrue(
                [] { return exportDialog() != nullptr; },
                [&] {
                    QWidget* d = exportDialog();
                    exportTitle = d->windowTitle().toStdString();
                    for (QLabel* l : d->findChildren<QLabel*>())
                        if (l->text().startsWith("Auswertung mit") || l->text().startsWith("keine"))
                            exportStatus = l->text().toStdString();
                    QTest::keyClick(testsupport::windowOf(d), Qt::Key_Escape);
                    testsupport::later(100, [this] { bar->menu(1)->selectItem(5); });
                });
        });
    EXPECT_EQ(runMain(), 0);
    EXPECT_EQ(printBox, "Fehler - Es sind keine Drucker installiert!");
    // The "3 Sätze" in the title shows that the export still finds all three records after the
    // failed print.
    EXPECT_EQ(exportTitle, " Auswertung  Output      3 Sätze");
    EXPECT_EQ(exportStatus, "Auswertung mit 3 Sätzen    ");
    // System printers are restored for the tests that follow.
    plat::print::useSystemPrinters();
}

}  // namespace
