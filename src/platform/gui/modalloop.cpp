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

// An exception of the C++ library (a full disk seen by the file system layer, memory) reaches
// the user as the runtime's own errors do.
void reportForeign(const std::exception& e) {
    try {
        raiseError(exceptionInfo(e, "EVENT"));
    } catch (const RuntimeError&) {
        // Reported.
    }
}

}  // namespace

bool dispatchEvent(int nEvent, const Value& mp1, const Value& mp2, Window* target) {
    try {
        if (target) target->handleEvent(nEvent, mp1, mp2);
        return true;
    } catch (const RuntimeError&) {
        // Reported by the error handler, which let the failed operation go.
    } catch (const std::exception& e) {
        reportForeign(e);
    }
    return false;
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
        e.key = e.nEvent == EVT_KEYBOARD && e.mp1.isNumber() ? static_cast<int>(e.mp1.number())
                                                             : e.nEvent;
        try {
            if (rule(e) == LoopNext::End) return;
        } catch (const RuntimeError&) {
            // Reported by the error handler, which let the failed operation go.
        } catch (const std::exception& ex) {
            gui::reportForeign(ex);
        }
    }
}

}  // namespace plat
