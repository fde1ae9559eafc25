// The event queue, the application object and its input filter.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/error/error.h"
#include "platform/error/errorobject.h"
#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "platform/gui/internal.h"
#include "platform/gui/window.h"
#include "platform/gui/x11wm.h"

namespace plat {
namespace {

struct Entry {
    int nEvent = 0;
    Value mp1, mp2;
    Window* target = nullptr;
    std::optional<gui::RawKey> raw;
};

struct LastFetched {
    int nEvent = 0;
    Window* target = nullptr;
    std::optional<gui::RawKey> raw;
};

// Module state: the one queue of the program and what belongs to it.
std::deque<Entry> gQueue;
LastFetched gLast;
std::unordered_set<const Window*> gLive;
Window* gAppWindow = nullptr;
Window* gLastFocused = nullptr;  // the window object that last took the keyboard focus
int gBypass = 0;                 // > 0 while a key is re-delivered past the filter
std::thread::id gGuiThread;
QTimer* gWakeTimer = nullptr;
// The top-level window that SETAPPFOCUS last activated (see gui::focusedWidget).
QPointer<QWidget> gFocusWindow;
bool gWaiting = false;  // inside APPEVENT's wait

class Desktop : public Window {
  public:
    Desktop() : Window(nullptr, {0, 0}, {0, 0}) {}
    Size currentSize() const override {
        const QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return {1024, 768};
        return {s->geometry().width(), s->geometry().height()};
    }

  protected:
    QWidget* makeWidget(QWidget*) override { return nullptr; }
    void applyGeometry() override {}
};

Desktop* gDesktop = nullptr;

bool isGuiThread() { return std::this_thread::get_id() == gGuiThread; }

void enqueue(Entry e) {
    if (e.target && !gLive.count(e.target)) return;
    gQueue.push_back(std::move(e));
}

gui::RawKey rawOf(QKeyEvent* k, QWidget* w) {
    return gui::RawKey{k->type(),
                       k->key(),
                       k->modifiers(),
                       k->text(),
                       k->isAutoRepeat(),
                       k->nativeScanCode(),
                       k->nativeVirtualKey(),
                       k->nativeModifiers(),
                       QPointer<QWidget>(w)};
}

// F1 in a dialog that Qt runs itself (a message box, the font dialog) shows the help of the
// window it belongs to, as F1 in our own windows does. True when the key is used up.
bool helpInForeignDialog(QWidget* w, const QKeyEvent* k) {
    auto* dialog = qobject_cast<QDialog*>(w->window());
    if (!dialog || k->key() != Qt::Key_F1 || k->modifiers() != Qt::NoModifier) return false;
    if (k->type() == QEvent::KeyPress && !k->isAutoRepeat()) {
        // Without a parent it belongs to the window the user was in when it came up.
        const QWidget* parent = dialog->parentWidget();
        Window* owner = parent ? Window::fromWidget(parent->window()) : nullptr;
        if (!owner && Window::alive(gLastFocused)) owner = gLastFocused;
        showHelpFor(owner ? owner : SETAPPWINDOW());
    }
    return true;
}

// Turns input on our windows into queue entries.
class InputFilter : public QObject {
  public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (gBypass > 0 || !obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        switch (ev->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                // Open menus keep their keys.
                if (qobject_cast<QMenu*>(w) || qobject_cast<QMenuBar*>(w)) return false;
                Window* win = Window::fromWidget(w);
                if (!win) return helpInForeignDialog(w, static_cast<QKeyEvent*>(ev));
                auto* k = static_cast<QKeyEvent*>(ev);
                const int code = gui::keyCodeOf(*k);
                Entry e;
                e.target = win;
                e.raw = rawOf(k, w);
                if (ev->type() == QEvent::KeyPress && code != 0) {
                    e.nEvent = EVT_KEYBOARD;
                    e.mp1 = code;
                } else {
                    e.nEvent = EVT_KEYUP;
                    e.mp1 = code;
                }
                enqueue(std::move(e));
                return true;
            }
            case QEvent::Close: {
                if (!w->isWindow()) return false;
                Window* win = Window::fromWidget(w);
                if (!win || dynamic_cast<Dialog*>(win) == nullptr) return false;
                ev->ignore();
                // A window that takes no keys while a dialog of its own runs (it is disabled
                // then) takes no close request either: its close box does what Esc there does.
                if (w->isEnabled()) enqueue(Entry{EVT_CLOSE, {}, {}, win, std::nullopt});
                return true;
            }
            case QEvent::FocusIn:
                if (Window* win = Window::fromWidget(w)) gLastFocused = win;
                return false;
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonRelease: {
                auto* m = static_cast<QMouseEvent*>(ev);
                if (m->button() != Qt::LeftButton) return false;
                // A mouse event that its receiver ignores travels up to the parents.
                static quint64 lastStamp = 0;
                static QEvent::Type lastType = QEvent::None;
                if (m->timestamp() == lastStamp && ev->type() == lastType) return false;
                Window* win = Window::fromWidget(w);
                if (!win) return false;
                lastStamp = m->timestamp();
                lastType = ev->type();
                const QPoint p = m->position().toPoint();
                const Value mp1 = Value(static_cast<double>(p.x()));
                const Value mp2 = Value(static_cast<double>(w->height() - p.y()));
                if (ev->type() == QEvent::MouseButtonDblClick) {
                    enqueue(Entry{EVT_LBUTTON_DBLCLICK, mp1, mp2, win, std::nullopt});
                } else if (w->rect().contains(p)) {
                    enqueue(Entry{EVT_LBUTTON_UP, mp1, mp2, win, std::nullopt});
                    enqueue(Entry{EVT_LBUTTON_CLICK, mp1, mp2, win, std::nullopt});
                }
                return false;
            }
            case QEvent::Resize: {
                QVariant v = w->property("platWindow");
                if (v.isValid()) {
                    auto* win = reinterpret_cast<Window*>(v.value<quintptr>());
                    if (gLive.count(win)) win->relayoutChildren();
                }
                return false;
            }
            default:
                return false;
        }
    }
};

// Keeps exceptions out of Qt's dispatch: they are reported like any runtime failure.
class Application : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* ev) override {
        try {
            return QApplication::notify(receiver, ev);
        } catch (const RuntimeError&) {
            // Already reported through the error handler.
        } catch (const std::exception& e) {
            try {
                raiseError(exceptionInfo(e, "notify"));
            } catch (...) {
            }
        }
        return true;
    }
};

void pumpOnce(bool wait) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Pumps Qt until pred() or the time is up (ms < 0: no limit). Returns pred().
template <class Pred>
bool pumpUntil(Pred pred, qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (ms >= 0) {
            const qint64 left = ms - clock.elapsed();
            if (left <= 0) return pred();
            gWakeTimer->start(static_cast<int>(left));
        }
        pumpOnce(true);
        if (ms >= 0) gWakeTimer->stop();
    }
    return true;
}

}  // namespace

void initGui(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
    gGuiThread = std::this_thread::get_id();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    auto* app = new Application(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    QApplication::setFont(compoundFont("8.Helv"));
    app->installEventFilter(new InputFilter);
    gWakeTimer = new QTimer(app);
    gWakeTimer->setSingleShot(true);
    gWakeTimer->setTimerType(Qt::PreciseTimer);
    // Its only job is to wake processEvents() when a timed wait runs out.
    QObject::connect(gWakeTimer, &QTimer::timeout, [] {});
    gDesktop = new Desktop;
    gui::installHelpViewer();
}

void initGui() {
    static int argc = 1;
    static char name[] = "vok2zem";
    static char* argv[] = {name, nullptr};
    initGui(argc, argv);
}

bool guiReady() { return QCoreApplication::instance() != nullptr; }

int APPEVENT(Value& mp1, Value& mp2, Window*& target, double timeout) {
    if (gQueue.empty()) {
        if (timeout > 0 && timeout < 1) {
            pumpOnce(false);
        } else {
            const qint64 ms = timeout <= 0 ? -1 : static_cast<qint64>(timeout * 10.0 + 0.5);
            const bool outer = gWaiting;
            gWaiting = true;
            pumpUntil([] { return !gQueue.empty(); }, ms);
            gWaiting = outer;
        }
    }
    if (gQueue.empty()) {
        mp1 = Value();
        mp2 = Value();
        target = nullptr;
        gLast = {};
        return EVT_NONE;
    }
    Entry e = std::move(gQueue.front());
    gQueue.pop_front();
    mp1 = std::move(e.mp1);
    mp2 = std::move(e.mp2);
    target = e.target;
    gLast = LastFetched{e.nEvent, e.target, std::move(e.raw)};
    return e.nEvent;
}

void POSTAPPEVENT(int nEvent, const Value& mp1, const Value& mp2, Window* target) {
    if (isGuiThread()) {
        enqueue(Entry{nEvent, mp1, mp2, target, std::nullopt});
        return;
    }
    runOnGuiThread([=] { enqueue(Entry{nEvent, mp1, mp2, target, std::nullopt}); });
}

namespace {

// Work handed to the GUI thread. The hand-over goes through our own lock rather than inside
// Qt's event (whose locks ThreadSanitizer cannot see), and the wake-up is posted under that lock,
// so everything the other thread did before is ordered before the work and the event's cleanup.
std::mutex& pendingMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::function<void()>>& pendingWork() {
    static std::vector<std::function<void()>> work;
    return work;
}

void runPendingWork() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(pendingMutex());
        batch.swap(pendingWork());
    }
    for (auto& fn : batch) fn();
}

}  // namespace

void runOnGuiThread(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::lock_guard lock(pendingMutex());
    pendingWork().push_back(std::move(fn));
    QMetaObject::invokeMethod(
        app, [] { runPendingWork(); }, Qt::QueuedConnection);
}

Window* SETAPPFOCUS() { return Window::fromWidget(gui::focusedWidget()); }

Window* SETAPPFOCUS(Window* window) {
    Window* previous = SETAPPFOCUS();
    if (!window || !Window::alive(window) || !window->widget()) return previous;
    QWidget* w = window->widget();
    if (auto* d = dynamic_cast<Dialog*>(window)) {
        QWidget* inner = w->focusWidget();
        w = inner && inner != w ? inner : w;
        (void)d;
    }
    if (w->window()->isVisible()) gui::activate(w->window());
    w->setFocus(Qt::OtherFocusReason);
    gFocusWindow = w->window();
    window->focusGiven();
    return previous;
}

Window* SETAPPWINDOW() {
    if (gAppWindow && gLive.count(gAppWindow)) return gAppWindow;
    return APPDESKTOP();
}

Window* SETAPPWINDOW(Window* window) {
    Window* previous = SETAPPWINDOW();
    gAppWindow = window;
    return previous;
}

Window* APPDESKTOP() { return gDesktop; }

void SLEEP(double hundredths) {
    const qint64 ms = static_cast<qint64>(hundredths * 10.0 + 0.5);
    if (!guiReady()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    pumpUntil([] { return false; }, ms);
}

void clearTypeAhead() {
    if (guiReady()) pumpOnce(false);
    std::erase_if(gQueue,
                  [](const Entry& e) { return e.nEvent == EVT_KEYBOARD || e.nEvent == EVT_KEYUP; });
}

bool appEventWaiting() { return gWaiting; }

int queuedEvents() { return static_cast<int>(gQueue.size()); }

namespace gui {

void deliverKey(QWidget* w, QKeyEvent& e) {
    ++gBypass;
    QCoreApplication::sendEvent(w, &e);
    --gBypass;
}

std::optional<RawKey> takeRawKey(int nEvent, Window* target) {
    if (gLast.nEvent != nEvent || gLast.target != target || !gLast.raw) return std::nullopt;
    std::optional<RawKey> r = std::move(gLast.raw);
    gLast.raw.reset();
    return r;
}

QWidget* focusedWidget() {
    if (QWidget* w = QApplication::focusWidget()) return w;
    if (QApplication::activeWindow() || !gFocusWindow || !gFocusWindow->isVisible()) return nullptr;
    return gFocusWindow->focusWidget();
}

void activate(QWidget* top) {
    top->activateWindow();
    // A window shown again keeps the window system's focus while the widget layer forgot that it
    // was active (seen after a hide and show for a new modality).
    if (QGuiApplication::focusWindow() == top->windowHandle() &&
        QApplication::activeWindow() != top) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(top);
        QT_WARNING_POP
    }
}

void registerWindow(Window* w) { gLive.insert(w); }

void unregisterWindow(Window* w) {
    gLive.erase(w);
    purgeEvents(w);
    if (gAppWindow == w) gAppWindow = nullptr;
    if (gLastFocused == w) gLastFocused = nullptr;
    if (gLast.target == w) gLast = {};
}

void purgeEvents(Window* w) {
    std::erase_if(gQueue, [w](const Entry& e) { return e.target == w; });
}

bool isLive(const Window* w) { return w && gLive.count(w) != 0; }

void tagWidget(QWidget* widget, Window* w) {
    widget->setProperty("platWindow", QVariant::fromValue(reinterpret_cast<quintptr>(w)));
}

int desktopHeight() { return APPDESKTOP() ? APPDESKTOP()->currentSize().h : 768; }

void setModality(QWidget* top, bool application, const std::function<void()>& place) {
    QWidget* focus = QApplication::focusWidget();
    const bool hadFocus = focus && top->isAncestorOf(focus);
    const bool vis = top->isVisible();
    if (vis) {
        // A window the window manager is still putting on the screen may not come back when it
        // is taken off in the midst of it.
        awaitOnScreen(top);
        top->hide();
    }
    top->setWindowModality(application ? Qt::ApplicationModal : Qt::NonModal);
    if (vis) {
        place();
        top->show();
        activate(top);
        if (hadFocus && focus) focus->setFocus(Qt::OtherFocusReason);
    }
}

void stayAbove(QWidget* top, const Window* owner) {
    if (owner == nullptr || owner->widget() == nullptr) return;
    top->winId();
    const QWidget* ow = owner->widget()->window();
    if (top->windowHandle() && ow->windowHandle())
        top->windowHandle()->setTransientParent(ow->windowHandle());
}

void awaitOnScreen(const QWidget* top) {
    const QWindow* handle = top->windowHandle();
    if (!handle || !top->isVisible() || top->isMinimized()) return;
    const bool decorated = (top->windowType() == Qt::Window || top->windowType() == Qt::Dialog) &&
                           !(top->windowFlags() & Qt::FramelessWindowHint);
    // The X server is asked about a window manager only while an exposed window has no frame.
    const auto up = [&] {
        return handle->isExposed() &&
               (!decorated || !handle->frameMargins().isNull() || !x11WindowManagerRuns());
    };
    QElapsedTimer waited;
    waited.start();
    while (!up() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

QPoint frameCorner(const QWidget* top) {
    // Asked of the window system: QWidget keeps the frame it saw last, which after a window was
    // shown anew can be the moment it had none.
    const QWindow* handle = top->windowHandle();
    if (!handle) return top->frameGeometry().topLeft();
    const QMargins m = handle->frameMargins();
    return top->geometry().topLeft() - QPoint(m.left(), m.top());
}

void placeFrame(QWidget* top, QPoint corner) {
    QWindow* handle = top->windowHandle();
    // Until the window manager has framed a window, Qt takes a move() of a window that has its
    // native window for the client area's corner; the window system is told the frame's corner.
    if (!handle || !top->isVisible()) top->move(corner);  // what a later show() places
    if (handle) handle->setFramePosition(corner);
}

QPoint topLevelOrigin(Pos pos, Size size) {
    return QPoint(pos.x, desktopHeight() - pos.y - size.h);
}

}  // namespace gui
}  // namespace plat
