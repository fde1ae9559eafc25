// The evaluation window's fixture over the stand-in run, shared by the window's and the
// new-evaluation dialog's tests.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <functional>
#include <string>
#include <vector>

#include "data/dbfiles.h"
#include "evaluation/standin_run.h"
#include "evaluation/window_fixture.h"
#include "platform/gui/browse.h"
#include "platform/gui/events.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace evaltest {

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
inline void writeZemart(const std::vector<Row>& rows) {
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

inline std::vector<std::string> artnrs() {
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

}  // namespace evaltest
