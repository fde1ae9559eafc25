// The event queue: waiting, time-outs, posting from threads, modality, close requests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <future>
#include <thread>
#include <vector>

#include "platform/error/error.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/window.h"
#include "support/gui_app.h"

namespace {

using plat::Value;

// Each test starts and ends with a drained queue, so events one test leaves behind never reach the
// next.
class QueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::startGui();
        drain();
    }
    void TearDown() override { drain(); }
    // Takes events with a short time-out until APPEVENT returns 0, which it does once nothing is
    // waiting.
    static void drain() {
        Value a, b;
        plat::Window* t = nullptr;
        while (plat::APPEVENT(a, b, t, 0.1) != 0) {
        }
    }
    // The dialog is created and shown so it has a visible widget that can receive keys and clicks.
    static std::unique_ptr<plat::Dialog> dialog(plat::Pos pos = {100, 100}) {
        auto d =
            std::make_unique<plat::Dialog>(plat::APPDESKTOP(), nullptr, pos, plat::Size{300, 200});
        d->title = "Test";
        d->create();
        d->show();
        return d;
    }
};

TEST_F(QueueTest, PostedEventFromAnotherThreadWakesAWaitingAppEvent) {
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The event is posted without a target, so the waiting side gets nullptr while mp1 and mp2
        // arrive unchanged.
        plat::POSTAPPEVENT(plat::EVT_USER + 1, 42, "x");
    });
    Value mp1, mp2;
    plat::Window* target = nullptr;
    // A generous limit only so that a failure cannot hang the run.
    const int ev = plat::APPEVENT(mp1, mp2, target, 1000);
    poster.join();
    EXPECT_EQ(ev, plat::EVT_USER + 1);
    EXPECT_EQ(mp1, Value(42));
    EXPECT_EQ(mp2, Value("x"));
    EXPECT_EQ(target, nullptr);
}

// A time-out of 0.1 never waits: it returns an event only if one is already queued.
TEST_F(QueueTest, TimeoutBelowOneHundredthOnlyTakesWhatIsWaiting) {
    Value mp1, mp2;
    plat::Window* target = nullptr;
    // The poster sends only after the short wait has returned: that wait must come back empty
    // with nothing to end it, however slow the machine.
    std::promise<void> waited;
    // The promise holds the poster back until the short APPEVENT call has returned, so that call
    // cannot see the event.
    std::thread poster([done = waited.get_future()] {
        done.wait();
        plat::POSTAPPEVENT(plat::EVT_USER + 2);
    });
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 0.1), plat::EVT_NONE);  // did not wait for it
    waited.set_value();
    poster.join();
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 1000), plat::EVT_USER + 2);

    // An event already in the queue is returned even by the short wait.
    plat::POSTAPPEVENT(plat::EVT_USER + 3);
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 0.1), plat::EVT_USER + 3);
}

// On a time-out mp1 becomes nil and target nullptr, so values the caller passed in do not survive.
TEST_F(QueueTest, TimedWaitReturnsNoneWhenNothingComes) {
    Value mp1 = 5, mp2;
    plat::Window* target = plat::APPDESKTOP();
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 3), plat::EVT_NONE);
    EXPECT_TRUE(mp1.isNil());
    EXPECT_EQ(target, nullptr);
}

// Events come out in the order posted, each with its own target; a nullptr target stays nullptr.
TEST_F(QueueTest, EventsKeepTheirOrderAndTarget) {
    auto d = dialog();
    plat::POSTAPPEVENT(plat::EVT_KEYBOARD, plat::KEY_F2, {}, d.get());
    plat::POSTAPPEVENT(plat::EVT_CLOSE, {}, {}, nullptr);
    Value mp1, mp2;
    plat::Window* target = nullptr;
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 0.1), plat::EVT_KEYBOARD);
    EXPECT_EQ(mp1, Value(plat::KEY_F2));
    EXPECT_EQ(target, d.get());
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 0.1), plat::EVT_CLOSE);
    EXPECT_EQ(target, nullptr);
}

// The event aimed at the destroyed dialog is dropped, so the first event returned is the later one
// without a target.
TEST_F(QueueTest, EventsForADestroyedWindowAreDropped) {
    auto d = dialog();
    plat::POSTAPPEVENT(plat::EVT_USER, 1, {}, d.get());
    d.reset();
    plat::POSTAPPEVENT(plat::EVT_USER, 2);
    Value mp1, mp2;
    plat::Window* target = nullptr;
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 0.1), plat::EVT_USER);
    EXPECT_EQ(mp1, Value(2));
}

// Keys pressed on the dialog's window go to the control that has focus; Shift+F2 arrives as KEY_F2
// plus KEY_SHIFT_FLAG.
TEST_F(QueueTest, KeysOnAWindowBecomeKeyboardEventsForTheFocusedControl) {
    auto d = dialog();
    auto* btn = d->drawingArea()->add<plat::PushButton>(plat::Pos{10, 10}, plat::Size{80, 24});
    btn->caption = "Ok";
    btn->create();
    plat::SETAPPFOCUS(btn);
    QTest::keyClick(testsupport::windowOf(d->widget()), Qt::Key_Escape);
    QTest::keyClick(testsupport::windowOf(d->widget()), Qt::Key_F2, Qt::ShiftModifier);
    Value mp1, mp2;
    plat::Window* target = nullptr;
    std::vector<int> events, keys;
    // Reads until the queue is empty; every event, releases included, must target the button.
    while (int ev = plat::APPEVENT(mp1, mp2, target, 0.1)) {
        EXPECT_EQ(target, btn);
        events.push_back(ev);
        if (ev == plat::EVT_KEYBOARD) keys.push_back(static_cast<int>(mp1.number()));
    }
    EXPECT_EQ(keys, (std::vector<int>{plat::KEY_ESC, plat::KEY_F2 + plat::KEY_SHIFT_FLAG}));
    // Releases (and the lone Shift) travel in the queue too, in their order.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], plat::EVT_KEYBOARD);
    EXPECT_EQ(events[1], plat::EVT_KEYUP);
}

// Typing three letters queues at least a press and a release for each, and the user event makes
// seven; clearTypeAhead removes only the key events.
TEST_F(QueueTest, TypeAheadFlushDropsQueuedKeysOnly) {
    auto d = dialog();
    plat::SETAPPFOCUS(d.get());
    testsupport::typeText(testsupport::windowOf(d->widget()), "abc");
    plat::POSTAPPEVENT(plat::EVT_USER + 7);
    EXPECT_GE(plat::queuedEvents(), 7);
    plat::clearTypeAhead();
    Value mp1, mp2;
    plat::Window* target = nullptr;
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 0.1), plat::EVT_USER + 7);
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 0.1), plat::EVT_NONE);
}

// While the child is application-modal, a key and a click on the parent produce no events for it;
// only the key typed on the child is queued.
TEST_F(QueueTest, ModalDialogsParentGetsNoInput) {
    auto parent = dialog({50, 50});
    bool pressed = false;
    auto* btn = parent->drawingArea()->add<plat::PushButton>(plat::Pos{10, 10}, plat::Size{80, 24});
    btn->caption = "Ok";
    btn->activateCallback = [&] { pressed = true; };
    btn->create();
    plat::SETAPPFOCUS(btn);

    auto child = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), parent.get(),
                                                plat::Pos{400, 300}, plat::Size{200, 150});
    child->create();
    child->show();
    child->setModalState(plat::MODAL_APPLICATION);
    plat::SETAPPFOCUS(child.get());

    QWindow* pw = testsupport::windowOf(parent->widget());
    QTest::keyClick(pw, Qt::Key_A);
    const QPoint center = btn->widget()->mapTo(parent->widget(), btn->widget()->rect().center());
    QTest::mouseClick(pw, Qt::LeftButton, {}, center);
    QTest::keyClick(testsupport::windowOf(child->widget()), Qt::Key_B);

    Value mp1, mp2;
    plat::Window* target = nullptr;
    std::vector<plat::Window*> targets;
    while (int ev = plat::APPEVENT(mp1, mp2, target, 0.1)) {
        targets.push_back(target);
        // Each event is dispatched, so a click that reached the parent's button would set pressed.
        if (target) target->handleEvent(ev, mp1, mp2);
    }
    EXPECT_FALSE(pressed);
    for (plat::Window* t : targets) EXPECT_EQ(t, child.get());
    EXPECT_FALSE(targets.empty());

    // Once the child is no longer modal and is destroyed, the same click on the parent presses the
    // button.
    child->setModalState(plat::MODAL_NONE);
    child.reset();
    QTest::mouseClick(pw, Qt::LeftButton, {}, center);
    while (int ev = plat::APPEVENT(mp1, mp2, target, 0.1))
        if (target) target->handleEvent(ev, mp1, mp2);
    EXPECT_TRUE(pressed);
}

// Closing the widget posts EVT_CLOSE to the dialog; handling it calls closeCallback once and the
// window stays visible, so closing is left to the program.
TEST_F(QueueTest, CloseBoxPostsCloseAndTheWindowStays) {
    auto d = dialog();
    int closes = 0;
    d->closeCallback = [&] { ++closes; };
    d->widget()->close();
    Value mp1, mp2;
    plat::Window* target = nullptr;
    ASSERT_EQ(plat::APPEVENT(mp1, mp2, target, 0.1), plat::EVT_CLOSE);
    EXPECT_EQ(target, d.get());
    target->handleEvent(plat::EVT_CLOSE, mp1, mp2);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(d->widget()->isVisible());
}

// SETAPPFOCUS with a window returns the control that had focus, without an argument it reports the
// current one, and the dialog counts as focused while its child has focus.
TEST_F(QueueTest, FocusIsGivenAndReported) {
    auto d = dialog();
    auto* a = d->drawingArea()->add<plat::PushButton>(plat::Pos{10, 10}, plat::Size{80, 24});
    auto* b = d->drawingArea()->add<plat::PushButton>(plat::Pos{100, 10}, plat::Size{80, 24});
    a->create();
    b->create();
    plat::SETAPPFOCUS(a);
    EXPECT_EQ(plat::SETAPPFOCUS(b), a);
    EXPECT_EQ(plat::SETAPPFOCUS(), b);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_TRUE(d->hasFocus());
}

// With no window set the application window is the desktop, reported here as 1024 by 768; when the
// window that was set is destroyed, the desktop is returned again.
TEST_F(QueueTest, ApplicationWindowDefaultsToTheDesktop) {
    EXPECT_EQ(plat::SETAPPWINDOW(), plat::APPDESKTOP());
    EXPECT_EQ(plat::APPDESKTOP()->currentSize(), (plat::Size{1024, 768}));
    auto d = dialog();
    plat::SETAPPWINDOW(d.get());
    EXPECT_EQ(plat::SETAPPWINDOW(), d.get());
    d.reset();
    EXPECT_EQ(plat::SETAPPWINDOW(), plat::APPDESKTOP());
}

}  // namespace
