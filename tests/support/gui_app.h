// Test support for windows: a headless application on a 1024 x 768 screen, and a way to run
// steps while a nested loop waits.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/x11wm.h"

namespace testsupport {

// Every text control that shows or paints in a GUI test must show its whole text: a cut caption
// fails the test that showed it, and so does a browse heading or cell that the column fit cut
// (their paint events go to the views' viewports, which plat::cutText knows).
class CutTextCheck : public QObject {
  public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if ((ev->type() != QEvent::Show && ev->type() != QEvent::Paint) || !obj->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(obj);
        if (!w->isVisible()) return false;
        const QString text = plat::cutText(w);
        if (text.isEmpty() || !reported_.insert({w->window(), text}).second) return false;
        ADD_FAILURE() << "text cut in \"" << w->window()->windowTitle().toStdString() << "\": \""
                      << text.toStdString() << "\" (" << w->metaObject()->className() << " "
                      << w->width() << "x" << w->height() << ")";
        return false;
    }

  private:
    std::set<std::pair<const QWidget*, QString>> reported_;
};

// The X display that ctest gave this test ("id:<number>,slots:1" when ./test.sh runs the window
// tests on its Xvfb displays), or "".
inline std::string givenDisplay() {
    const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAY");
    const std::string s = given ? given : "";
    const auto id = s.find("id:");
    return id == std::string::npos ? "" : ":" + s.substr(id + 3, s.find(',', id) - id - 3);
}

// Starts the GUI once per process. Offscreen runs get a 1024 x 768 screen without window-frame
// margins; an X display (Xvfb) is used as it is.
inline void startGui() {
    if (plat::guiReady()) return;
    if (const std::string display = givenDisplay(); !display.empty()) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform).rfind("offscreen", 0) == 0) {
        const std::string cfg = "/tmp/vok2zem_offscreen_" + std::to_string(getpid()) + ".json";
        QFile f(QString::fromStdString(cfg));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": false,
 "screens": [{"name": "screen", "x": 0, "y": 0, "width": 1024, "height": 768,
 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            f.close();
        }
        const std::string value = "offscreen:configfile=" + cfg;
        setenv("QT_QPA_PLATFORM", value.c_str(), 1);
    }
    plat::initGui();
    static CutTextCheck check;
    QCoreApplication::instance()->installEventFilter(&check);
    if (QGuiApplication::platformName() == "xcb") {
        // Qt's X connection keeps a reader thread that the static destructors at exit can pull
        // the ground from under (a crash after the last test passed): the test process ends with
        // its verdict first. A forked child keeps its own exit.
        static const pid_t owner = getpid();
        std::atexit([] {
            if (getpid() != owner) return;
            std::fflush(nullptr);
            std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
        });
    }
}

// The test that runs now; a step scheduled by one test never runs in another.
inline const ::testing::TestInfo* currentTest() {
    return ::testing::UnitTest::GetInstance()->current_test_info();
}

// Polls every 10 ms: once step() returns true it is done. A step left over by a test that ended
// (a failed assertion left its dialog unopened or its loop early) is dropped, not run in the
// next test, where what it refers to is gone.
inline void poll(std::function<bool()> step) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step, test = currentTest()] {
        if (currentTest() == test && !step()) return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

// Runs fn once the current (possibly nested) loop is waiting, after ms milliseconds.
inline void later(int ms, std::function<void()> fn) {
    QTimer::singleShot(ms, QCoreApplication::instance(),
                       [fn = std::move(fn), test = currentTest()] {
                           if (currentTest() == test) fn();
                       });
}

// Types ASCII text into a window as key clicks (QTest has no QWindow form of keyClicks).
inline void typeText(QWindow* w, const char* text) {
    for (; *text; ++text) QTest::keyClick(w, *text);
}

// Runs fn once ready() holds and a loop waits in APPEVENT (so a key sent then is not thrown
// away by a type-ahead flush of the code that is still setting up).
inline void whenWaiting(std::function<bool()> ready, std::function<void()> fn) {
    poll([ready, fn] {
        if (!plat::appEventWaiting() || !ready()) return false;
        fn();
        return true;
    });
}

// Where a window's frame has its top-left corner, as the window system says (QWidget keeps the
// frame it saw last, which after a window was shown anew can be the moment it had none).
inline QPoint frameCorner(const QWidget* w) {
    const QMargins m = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
    return w->geometry().topLeft() - QPoint(m.left(), m.top());
}

// Whether a window is on the screen in its frame, as a user sees it: exposed, and on X framed by
// the window manager (a window shown anew is unframed and framed again in between). Without a
// window manager (offscreen, or a bare X server) windows have no frame.
inline bool onScreen(const QWidget* w) {
    if (!w || !w->windowHandle() || !w->windowHandle()->isExposed()) return false;
    return !plat::gui::x11WindowManagerRuns() || !w->windowHandle()->frameMargins().isNull();
}

// A window is up when a user can see and answer it: on the screen and active. A window manager
// activates a new window a moment after it is shown, and until then may still resize it (its
// buttons are not yet where they end up); offscreen it is up at once.
inline bool isUp(const QWidget* w) {
    return w && w->isVisible() && w->isActiveWindow() && onScreen(w->window());
}

// Once a message box is up, hands it to fn (polled, so it works from any nested loop).
inline void onNextMessageBox(std::function<void(QMessageBox*)> fn) {
    poll([fn] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!isUp(box)) return false;
        fn(box);
        return true;
    });
}

// The window a box (or dialog) belongs to: the top-level window of its parent, which the window
// system is told to keep it above (its transient parent). nullptr when it has no parent window or
// the window system would keep it above another one.
inline QWidget* ownerOf(QWidget* box) {
    QWidget* parent = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    const QWindow* above = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
    if (parent) return above == parent->windowHandle() ? parent : nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (above && w->windowHandle() == above) return w;
    return nullptr;
}

// The button of a box with the given caption, or nullptr.
inline QAbstractButton* buttonOf(QMessageBox* box, const QString& caption) {
    for (QAbstractButton* b : box->buttons()) {
        QString shown = b->text();
        shown.remove('&');
        if (b->text() == caption || shown == caption) return b;
    }
    return nullptr;
}

// Clicks a button as the mouse does.
inline void clickButton(QAbstractButton* b) {
    if (!b) return;
    QTest::mouseClick(b->window()->windowHandle(), Qt::LeftButton, {},
                      b->mapTo(b->window(), b->rect().center()));
}

// Presses a key in the active modal window (a message box has its own keys).
inline void keyToModal(Qt::Key key) {
    QWidget* w = QApplication::activeModalWidget();
    if (w) QTest::keyClick(w->windowHandle(), key);
}

// Thrown by the end hook of tests: the program would have ended with this code.
struct ProgramEnded {
    int code;
};

inline QWindow* windowOf(QWidget* w) { return w ? w->window()->windowHandle() : nullptr; }

}  // namespace testsupport
