// A working folder with drive C: and a small demo back office in C:\VOKDATEN, the settings
// declared, the program end turned into an exception, and helpers to look at the work areas.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/dialog_support.h"
#include "demo/backoffice.h"
#include "platform/gui/application.h"
#include "platform/gui/msgbox.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "support/gui_app.h"
#include "support/temp_cwd.h"
#include "support/watchdog.h"

namespace testsupport {

namespace tbl = plat::table;

class OpeningTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { startGui(); }

    OpeningTest() {
        cwd_.mkdirs("drive");
        cwd_.mapDrive('c', "drive");
        writeBackOffice("VOKDATEN");
        plat::releaseAllMemvars();
        vok::MEMVARS();
        plat::setEndHook([](int code) { throw ProgramEnded{code}; });
        boxes_ = plat::messageBoxCount();
    }
    ~OpeningTest() override {
        tbl::DBCLOSEALL();
        plat::setEndHook({});
        plat::releaseAllMemvars();
    }

  public:
    // A complete back office in C:\<name>.
    void writeBackOffice(const std::string& name) {
        demo::Options o;
        o.lines = 400;
        o.untilYear = 2024;
        o.untilMonth = 5;
        o.months = 2;
        demo::writeBackOffice(cwd_.path("drive/" + name), o);
    }
    std::filesystem::path data(const std::string& name) const {
        return cwd_.path("drive/VOKDATEN/" + name);
    }
    void remove(const std::string& name) const { std::filesystem::remove(data(name)); }
    void copy(const std::string& from, const std::string& to) const {
        std::filesystem::copy_file(data(from), data(to),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    static void set(vok::settings::Flag key, bool on) { vok::settings::set(key, on); }

  protected:
    // The work areas in use, in ascending order.
    static std::vector<int> openAreas() {
        std::vector<int> used;
        for (int a = 1; a <= tbl::Workspace::kAreas; ++a) {
            if (tbl::workspace().area(a).used()) used.push_back(a);
        }
        return used;
    }
    // The host file name of the table in an area ("" when unused).
    static std::string tableIn(int area) {
        auto& wa = tbl::workspace().area(area);
        return wa.used() ? wa.table().path().filename().string() : "";
    }
    static std::string folderOf(int area) {
        auto& wa = tbl::workspace().area(area);
        return wa.used() ? wa.table().path().parent_path().filename().string() : "";
    }
    int newBoxes() const { return plat::messageBoxCount() - boxes_; }

    // The texts of every label in a window.
    static std::vector<std::string> labels(QWidget* w) {
        std::vector<std::string> out;
        for (QLabel* l : w->findChildren<QLabel*>()) out.push_back(l->text().toStdString());
        return out;
    }

    TempCwd cwd_;
    int boxes_ = 0;
    testsupport::Watchdog watchdog_;
};

}  // namespace testsupport
