/*
 * Tries a table lock at once and, only if that fails, retries it from an application-modal dialog
 * run by a modal event loop. RECLOCK and FILLOCK each fill a Variant with their lock call, title,
 * owner and pauses, and waitForLock does the rest. Inside the loop, LockRetry counts polls and
 * decides which polls attempt the lock and when to stop. The dialog is destroyed before the result
 * is returned.
 */
#include "common/reclock.h"

#include <functional>

#include "common/lockretry.h"
#include "common/windowvars.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"

namespace vok {
namespace {

namespace tb = plat::table;

// The settings that set the two lock kinds apart; lock is called once up front and again at each
// attempt.
struct Variant {
    LockRetry::Kind kind;
    std::string title;
    plat::Window* parent;
    double pollTimeout;     // hundredths; below 1 the poll never waits
    double pauseAfterTry;   // hundredths, after each attempt
    double pauseAfterPoll;  // hundredths, after every poll that does not end in Esc
    std::function<bool()> lock;
};

bool waitForLock(const Variant& v) {
    // Success at the first try returns without creating any window.
    if (v.lock()) return true;

    LockRetry counter;
    plat::ModalLoop loop;
    const plat::Size size{340, 100};
    const plat::Pos sysPos = windowvars::mainPos();
    const plat::Size sysSize = windowvars::mainSize();
    // Centred over the main window; y on the desktop, whatever the main window's y. Halves are
    // dropped where the window system takes whole pixels.
    const plat::Pos pos{static_cast<int>(sysPos.x + sysSize.w / 2.0 - size.w / 2.0),
                        static_cast<int>((sysSize.h + size.h) / 2.0)};

    plat::Dialog dlg(v.parent, nullptr, pos, size, {}, true);
    dlg.title = v.title;
    dlg.border = plat::BORDER_FIXED_SUNKEN2;
    dlg.icon = 110;
    dlg.taskList = false;
    dlg.sysMenu = false;
    dlg.maxButton = false;
    dlg.minButton = false;
    dlg.setModalState(plat::MODAL_APPLICATION);
    dlg.create();

    auto* cancel = dlg.drawingArea()->add<plat::PushButton>(plat::Pos{111, 4}, plat::Size{100, 24});
    cancel->caption = "Abbruch   ESC";
    // The button only adds to the count, so over() ends the loop at the end of the current poll.
    cancel->activateCallback = [&counter] { counter.cancel(); };
    cancel->create();
    auto* status = dlg.drawingArea()->add<plat::Static>(
        plat::Pos{0, 40}, plat::Size{330, 24},
        plat::PresParam{plat::COLOR_BLUE, std::nullopt, "9.Arial"});
    status->options = plat::TEXT_CENTER | plat::TEXT_VCENTER;
    status->create();
    plat::SETAPPFOCUS(&dlg);

    bool ok = false;
    loop.run(
        [&](const plat::LoopEvent& e) {
            if (e.key == plat::KEY_ESC) return plat::LoopNext::End;
            if (counter.poll()) {
                status->setCaption(counter.status(v.kind));
                ok = v.lock();
                plat::SETAPPFOCUS(&dlg);
                if (v.pauseAfterTry > 0) plat::SLEEP(v.pauseAfterTry);
            }
            if (v.pauseAfterPoll > 0) plat::SLEEP(v.pauseAfterPoll);
            // Example: with no success and no cancel, 101 is the first count over 100, so attempts
            // run at counts 10, 20 ... 100.
            return ok || counter.over() ? plat::LoopNext::End : plat::LoopNext::GoOn;
        },
        v.pollTimeout);
    dlg.destroy();
    return ok;
}

}  // namespace

bool RECLOCK(const std::string& cText) {
    plat::CallScope scope("RECLOCK");
    plat::Window* app = plat::SETAPPWINDOW();
    // Owned by the application window's parent when it has one, else by the desktop.
    plat::Window* parent = app && app->parent() ? app->parent() : plat::APPDESKTOP();
    // Ten hundredths after each attempt and no pause after other polls: ten attempts take about
    // one second.
    return waitForLock({LockRetry::Kind::Record, " Netzwerk Info: " + plat::oemToUtf8(cText),
                        parent, 0.1, 10, 0, [] { return tb::DBRLOCK(); }});
}

bool FILLOCK() {
    plat::CallScope scope("FILLOCK");
    // The desktop owns the window, and there is a pause of one hundredth after every poll.
    return waitForLock({LockRetry::Kind::File, " Netzwerk Info:", plat::APPDESKTOP(), 0.01, 0, 1,
                        [] { return tb::FLOCK(); }});
}

}  // namespace vok
