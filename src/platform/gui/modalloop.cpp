#include "platform/gui/modalloop.h"

#include <exception>

#include "platform/error/error.h"
#include "platform/error/errorobject.h"
#include "platform/gui/events.h"
#include "platform/gui/internal.h"
#include "platform/gui/window.h"

namespace plat {

namespace gui {

namespace {

// Runs f under the loop's error rule; false when it raised an error, which has been reported.
// An exception of the C++ library (a full disk seen by the file system layer, memory) reaches
// the user as the runtime's own errors do.
template <class F>
bool guarded(F&& f) {
    try {
        f();
        return true;
    } catch (const RuntimeError&) {
        // Reported by the error handler, which let the failed operation go.
    } catch (const std::exception& e) {
        try {
            raiseError(exceptionInfo(e, "EVENT"));
        } catch (const RuntimeError&) {
            // Reported.
        }
    }
    return false;
}

}  // namespace

bool dispatchEvent(int nEvent, const Value& mp1, const Value& mp2, Window* target) {
    return guarded([&] {
        if (target) target->handleEvent(nEvent, mp1, mp2);
    });
}

}  // namespace gui

ModalLoop::ModalLoop(Window* owner) : owner_(owner), focus_(SETAPPFOCUS()) {
    if (owner_ && Window::alive(owner_)) {
        ownerWasEnabled_ = owner_->isEnabled();
        owner_->disable();
    }
}

ModalLoop::~ModalLoop() {
    if (owner_ && Window::alive(owner_) && ownerWasEnabled_) owner_->enable();
    if (focus_ && Window::alive(focus_) && focus_->widget()) SETAPPFOCUS(focus_);
}

void ModalLoop::run(const KeyRule& rule, double timeout) {
    for (;;) {
        LoopEvent e;
        e.nEvent = APPEVENT(e.mp1, e.mp2, e.target, timeout);
        if (!gui::dispatchEvent(e.nEvent, e.mp1, e.mp2, e.target)) continue;
        // A close request for no window closes none: a dialog that ended on its close box may
        // leave one behind, and the loop further out must not take it for its own close box.
        if (e.nEvent == EVT_CLOSE && e.target == nullptr) continue;
        e.key = e.nEvent == EVT_KEYBOARD && e.mp1.isNumber() ? static_cast<int>(e.mp1.number())
                                                             : e.nEvent;
        LoopNext next = LoopNext::GoOn;
        gui::guarded([&] { next = rule(e); });
        if (next == LoopNext::End) return;
    }
}

}  // namespace plat
