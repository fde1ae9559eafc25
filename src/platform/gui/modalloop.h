// modalloop: the one event loop of every dialog, and of the main window.
//
// Stands in for the hand-written "fetch the next event, hand it to its target" loop of the
// runtime. A dialog makes a ModalLoop before it builds its window (that is when the focus to give
// back is taken and the owner is disabled), builds and shows the window, and runs the loop with
// its own key rule; the rule sees every event after its target has handled it and says whether
// the dialog goes on:
//
//     plat::ModalLoop loop(mainDialog());
//     ... build, show, set the focus ...
//     loop.run([&](const plat::LoopEvent& e) {
//         if (e.key == plat::KEY_F2) save();
//         return e.key == plat::KEY_ESC ? plat::LoopNext::End : plat::LoopNext::GoOn;
//     });
//
// Contract:
//  - Runtime errors: a plat::RuntimeError raised while an event is handled (by its target's
//    handleEvent or by the key rule) has already been shown to the user by the error handler at
//    the place of the failure, and the user let the failed operation go. The loop drops that
//    event (the rule does not see it) and goes on: the dialog stays open, showing what the
//    failed operation left, and the user ends it with the dialog's own keys. Any other
//    std::exception is first reported the same way (subsystem "BASE") and then dropped alike.
//    Nothing else is caught (the program's end, for one, passes through).
//  - On every way out of the ModalLoop's life (the rule ended the loop, an exception, an early
//    return) the owner gets back the enabled state it had when the ModalLoop was made, and the
//    focus goes back to the window that had it then, when that window still exists. Make the
//    ModalLoop before the dialog's window so that it is destroyed after it.
//  - Loops nest: a dialog started from a key rule or a callback runs its own ModalLoop.
//  - A close request without a target window (one that a dialog posts as it ends) is addressed to
//    no dialog: the rule never sees it, so it ends no loop further out. A dialog's close box
//    always comes with the dialog as its target.
//  - GUI thread only. REQUIRES: initGui() has run.
#pragma once

#include <functional>

#include "platform/value/value.h"

namespace plat {

class Window;

// One event as the key rule sees it, after its target handled it.
struct LoopEvent {
    int nEvent = 0;  // the event number; EVT_NONE when a timed wait ran out
    // The first parameter of a keyboard event, else the event number (so an event posted with
    // the number 27 counts as Esc).
    int key = 0;
    Value mp1;
    Value mp2;
    Window* target = nullptr;  // may be destroyed by the handling: compare, never dereference
};

enum class LoopNext { GoOn, End };

using KeyRule = std::function<LoopNext(const LoopEvent&)>;

class ModalLoop {
  public:
    // Takes the focus to give back; disables owner (nullptr: none) until the end of this object.
    explicit ModalLoop(Window* owner = nullptr);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // Fetches and dispatches events until the rule says End. timeout 0 waits for each event for
    // ever; otherwise after that many hundredths without one the rule is called with EVT_NONE.
    void run(const KeyRule& rule, double timeout = 0);

    // The window that had the focus when the loop was made.
    Window* focusBefore() const { return focus_; }

  private:
    Window* owner_;
    Window* focus_;
    bool ownerWasEnabled_ = false;
};

}  // namespace plat
