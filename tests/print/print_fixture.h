// A working folder with drive C:, the settings declared and an evaluation table to print, for
// the tests of the printer choice and the printed evaluation.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/dialog_support.h"
#include "evaltable/artcreate.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"
#include "print/artprint.h"
#include "print/printlayout.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "support/gui_app.h"
#include "support/temp_cwd.h"
#include "support/watchdog.h"

namespace testsupport {

namespace tbl = plat::table;

inline const QString kTitle = " Auswertung drucken: ";

class PrintFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testsupport::startGui(); }

    PrintFixture() {
        cwd_.mkdirs("drive/VOKDATEN");
        cwd_.mkdirs("out");
        cwd_.mapDrive('c', "drive");
        plat::releaseAllMemvars();
        vok::MEMVARS();
        vok::settings::set(vok::settings::Text::DataFolder, "C:\\VOKDATEN");
        vok::settings::set(vok::settings::Text::CustomerName, "M\x81ller Foto GmbH");  // OEM ü
        vok::settings::set(vok::settings::Text::PrintFont, "8.Arial");
    }
    ~PrintFixture() override {
        tbl::DBCLOSEALL();
        plat::releaseAllMemvars();
    }

    // ZEMART in C:\VOKDATEN with n records (appended in the order of `numbers`, 1..n by default),
    // open in area 15 with its index. Records from 63 on carry the next month as their period.
    void fill(int n, std::vector<int> numbers = {}) {
        vok::openEvaluationTable("C:\\VOKDATEN\\", vok::ZemartOpener::Tables);
        if (numbers.empty())
            for (int i = 1; i <= n; ++i) numbers.push_back(i);
        for (int i : numbers) {
            tbl::DBAPPEND();
            char artnr[16];
            std::snprintf(artnr, sizeof artnr, "A%04d", i);
            tbl::FIELDPUT("ARTNR", std::string(artnr));
            tbl::FIELDPUT("AGRUP", "G" + std::to_string(i % 7));
            tbl::FIELDPUT("ARTBE",
                          i == 1 ? std::string("Gr\x94\xE1") + "e" : "Text" + std::to_string(i));
            tbl::FIELDPUT("ANZAL", plat::Value(static_cast<double>(quantity(i))));
            const bool later = i > vok::kRowsPerPage;
            tbl::FIELDPUT("DATUM", plat::Date::fromYmd(2026, later ? 12 : 11, 1 + i % 28));
            tbl::FIELDPUT("DATA", plat::Date::fromYmd(2026, later ? 12 : 11, 1));
            tbl::FIELDPUT("DATB", plat::Date::fromYmd(2026, later ? 12 : 11, 30));
        }
        tbl::DBCOMMIT();
        tbl::DBGOTOP();
    }
    static long quantity(int i) { return i == 2 ? 1234567890L : i * 37L; }

    // Runs ARTPRINT with `answer` acting in the printer choice once it waits for input.
    static void printAnswering(std::function<void(QWidget*)> answer) {
        testsupport::whenShown(kTitle, [answer](QWidget* dlg) {
            testsupport::whenWaiting([] { return true; }, [answer, dlg] { answer(dlg); });
        });
        vok::ARTPRINT(nullptr);
    }
    // The status line of the printer choice names the printer.
    static bool statusNames(QWidget* dlg, const QString& printer) {
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (l->text() == "Auswertung auf Drucker " + printer) return true;
        return false;
    }
    static void key(QWidget* dlg, Qt::Key k) { QTest::keyClick(dlg->windowHandle(), k); }
    static void enter(QWidget* dlg) { key(dlg, Qt::Key_Return); }

    testsupport::TempCwd cwd_;
    testsupport::Watchdog watchdog_;
};

}  // namespace testsupport
