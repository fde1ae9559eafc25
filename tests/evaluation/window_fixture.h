// The evaluation window's tests: the working folder of OpeningTest with drive A: (the default
// export folder), a main dialog the window places itself over, and helpers to find the window and
// its dialog and to send them keys.
#pragma once

#include <QLabel>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "common/windowvars.h"
#include "data/opening_fixture.h"
#include "platform/gui/events.h"

namespace testsupport {

inline const QString kWindowTitle = QString::fromUtf8(" Auswertung  für ZEM:   C:\\VOKDATEN\\");
inline const QString kDialogTitle = QString::fromUtf8("Auswertung neu C:\\VOKDATEN\\");

class EvaluationWindowTest : public OpeningTest {
  protected:
    EvaluationWindowTest() {
        cwd_.mkdirs("floppy");
        cwd_.mapDrive('a', "floppy");
        main_ = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), nullptr, plat::Pos{192, 144},
                                               plat::Size{640, 480});
        main_->create();
        main_->show();
        vok::windowvars::declare();
        vok::windowvars::publishMainDialog(main_.get());
        vok::windowvars::publishPlacement(&pos_, &size_);
    }
    ~EvaluationWindowTest() override { drain(); }

    // Takes what the window leaves for the main loop (the Esc that QZCLOSE posts).
    static void drain() {
        plat::Value mp1, mp2;
        plat::Window* target = nullptr;
        while (plat::APPEVENT(mp1, mp2, target, 0.1) != plat::EVT_NONE) {
        }
    }

    static QWidget* window() { return shownWindow(kWindowTitle); }
    static QWidget* dialog() { return shownWindow(kDialogTitle); }
    static QWindow* win(QWidget* w) { return windowOf(w); }
    static void key(QWidget* w, Qt::Key k) { QTest::keyClick(win(w), k); }
    // Runs fn once the window (or dialog) with the title is up and its loop waits.
    static void whenWaitingIn(const QString& title, std::function<void(QWidget*)> fn) {
        whenWaiting([title] { return shownWindow(title) != nullptr; },
                    [title, fn] { fn(shownWindow(title)); });
    }
    // The label of the window at the top (the status line).
    static std::string status() {
        for (QLabel* l : window()->findChildren<QLabel*>())
            if (l->y() < 20 && l->width() == 600) return l->text().toStdString();
        return "<none>";
    }

    plat::Pos pos_{192, 144};
    plat::Size size_{640, 480};
    std::unique_ptr<plat::Dialog> main_;
};

}  // namespace testsupport
