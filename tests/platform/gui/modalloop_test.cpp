// The one dialog loop: what the key rule sees, the error rule, and what the guard gives back.
#include "platform/gui/modalloop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <stdexcept>
#include <vector>

#include "platform/error/error.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/window.h"
#include "support/gui_app.h"

namespace {

using plat::LoopEvent;
using plat::LoopNext;

class ModalLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::startGui();
        drain();
        owner = window({100, 100});
        field = owner->drawingArea()->add<plat::PushButton>(plat::Pos{10, 10}, plat::Size{80, 24});
        field->caption = "Feld";
        field->create();
        plat::SETAPPFOCUS(field);
    }
    void TearDown() override {
        drain();
        owner.reset();
    }
    static void drain() {
        plat::Value a, b;
        plat::Window* t = nullptr;
        while (plat::APPEVENT(a, b, t, 0.1) != 0) {
        }
    }
    static std::unique_ptr<plat::Dialog> window(plat::Pos pos) {
        auto d =
            std::make_unique<plat::Dialog>(plat::APPDESKTOP(), nullptr, pos, plat::Size{300, 200});
        d->title = "Besitzer";
        d->create();
        d->show();
        return d;
    }

    std::unique_ptr<plat::Dialog> owner;
    plat::PushButton* field = nullptr;
};

// Every event reaches its target first, then the rule with its key: a keyboard event gives its
// key code, any other its number (so 27 posted as an event counts as Esc).
TEST_F(ModalLoopTest, RuleSeesEachEventAfterItsTarget) {
    std::vector<std::string> seen;
    auto probe = window({400, 100});
    probe->keyboardCallback = [&seen](int key) { seen.push_back("target " + std::to_string(key)); };
    plat::POSTAPPEVENT(plat::EVT_KEYBOARD, plat::KEY_F2, {}, probe.get());
    plat::POSTAPPEVENT(plat::EVT_USER, 5);
    plat::POSTAPPEVENT(plat::KEY_ESC);
    plat::POSTAPPEVENT(plat::EVT_USER, 6);  // after the end: stays for the loop further out
    plat::ModalLoop loop;
    loop.run([&seen](const LoopEvent& e) {
        seen.push_back("rule " + std::to_string(e.nEvent) + "/" + std::to_string(e.key));
        return e.key == plat::KEY_ESC ? LoopNext::End : LoopNext::GoOn;
    });
    const std::string keyboard = std::to_string(plat::EVT_KEYBOARD);
    const std::string user = std::to_string(plat::EVT_USER);
    const std::string esc = std::to_string(plat::KEY_ESC);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"target " + std::to_string(plat::KEY_F2),
                                        "rule " + keyboard + "/" + std::to_string(plat::KEY_F2),
                                        "rule " + user + "/" + user, "rule " + esc + "/" + esc}));
    EXPECT_EQ(plat::queuedEvents(), 1);
}

// A runtime error raised by the target or by the rule was reported where it arose: the loop
// drops that event and the dialog goes on; an error of the C++ library is reported first.
TEST_F(ModalLoopTest, ErrorsAreDroppedAndTheDialogGoesOn) {
    struct Case {
        const char* name;
        bool inRule;
        bool foreign;  // a std::exception rather than a runtime error
    };
    const Case cases[] = {{"target, runtime error", false, false},
                          {"rule, runtime error", true, false},
                          {"target, library error", false, true},
                          {"rule, library error", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<plat::ErrorInfo> reported;
        plat::ScopedErrorHandler handler(
            [&reported](const plat::ErrorInfo& info) -> plat::ErrorAction {
                reported.push_back(info);
                throw plat::RuntimeError(info);
            });
        auto fail = [&c] {
            if (c.foreign) throw std::runtime_error("kaputt");
            plat::ErrorInfo info;
            info.subsystem = "DBFNTX";
            throw plat::RuntimeError(info);
        };
        auto probe = window({400, 100});
        probe->keyboardCallback = [&](int key) {
            if (!c.inRule && key == plat::KEY_F8) fail();
        };
        std::vector<int> ruleSaw;
        plat::POSTAPPEVENT(plat::EVT_KEYBOARD, plat::KEY_F8, {}, probe.get());
        plat::POSTAPPEVENT(plat::EVT_KEYBOARD, plat::KEY_F2, {}, probe.get());
        plat::POSTAPPEVENT(plat::EVT_KEYBOARD, plat::KEY_ESC, {}, probe.get());
        plat::ModalLoop loop;
        loop.run([&](const LoopEvent& e) {
            ruleSaw.push_back(e.key);
            if (c.inRule && e.key == plat::KEY_F8) fail();
            return e.key == plat::KEY_ESC ? LoopNext::End : LoopNext::GoOn;
        });
        const std::vector<int> expected =
            c.inRule ? std::vector<int>{plat::KEY_F8, plat::KEY_F2, plat::KEY_ESC}
                     : std::vector<int>{plat::KEY_F2, plat::KEY_ESC};
        EXPECT_EQ(ruleSaw, expected);
        ASSERT_EQ(reported.size(), c.foreign ? 1u : 0u);
        if (c.foreign) {
            EXPECT_EQ(reported[0].subsystem, "BASE");
            // The library's own text (English, about its internals) never reaches the user.
            EXPECT_EQ(reported[0].description, "Interner Programmfehler");
        }
    }
}

// The owner is disabled while the loop lives; on every way out it gets back the state it had,
// and the focus goes back where it was.
TEST_F(ModalLoopTest, GuardGivesBackOwnerStateAndFocus) {
    struct Unwind {};
    struct Case {
        const char* name;
        bool ownerDisabledBefore;
        bool unwind;  // the loop is left by an exception nobody catches inside
    };
    const Case cases[] = {{"rule ends it", false, false},
                          {"exception leaves it", false, true},
                          {"owner disabled before", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ownerDisabledBefore) owner->disable();
        bool disabledWhileRunning = false;
        try {
            plat::ModalLoop loop(owner.get());
            auto dialog = window({400, 100});
            plat::SETAPPFOCUS(dialog.get());
            plat::POSTAPPEVENT(plat::KEY_ESC);
            loop.run([&](const LoopEvent&) -> LoopNext {
                disabledWhileRunning = !owner->isEnabled();
                if (c.unwind) throw Unwind{};
                return LoopNext::End;
            });
        } catch (const Unwind&) {
        }
        EXPECT_TRUE(disabledWhileRunning);
        EXPECT_EQ(owner->isEnabled(), !c.ownerDisabledBefore);
        if (!c.ownerDisabledBefore) {
            EXPECT_EQ(plat::SETAPPFOCUS(), field);
        }
        owner->enable();
        plat::SETAPPFOCUS(field);
    }
}

// With a time-out the rule is asked when nothing came (a polling dialog).
TEST_F(ModalLoopTest, TimedLoopAsksTheRuleWhenNothingCame) {
    int idle = 0;
    plat::ModalLoop loop;
    loop.run(
        [&idle](const LoopEvent& e) {
            if (e.nEvent == plat::EVT_NONE) ++idle;
            return idle == 3 ? LoopNext::End : LoopNext::GoOn;
        },
        1);
    EXPECT_EQ(idle, 3);
}

}  // namespace
