/*
 * Centres a window in its parent, and puts a text window over part of the current application
 * window to run a block inside it. CRTBOX checks that the application window is a text window,
 * places the box in pixels from the old window's font cell size, and swaps the box in as the
 * application window. A local Restore object undoes the swap whatever way the block ends.
 */
#include "common/crtbox.h"

#include <memory>

#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/error/errorobject.h"
#include "platform/gui/crtwindow.h"
#include "platform/gui/events.h"
#include "platform/gui/textmode.h"

namespace vok {
namespace {

plat::Value orNil(const std::optional<int>& n) { return n ? plat::Value(*n) : plat::Value(); }

}  // namespace

PosF CENTERXBP(plat::Window* oXbp) {
    const plat::Size ps = oXbp->parent()->currentSize();
    const plat::Size s = oXbp->currentSize();
    const PosF pos{(ps.w - s.w) / 2.0, (ps.h - s.h) / 2.0};
    oXbp->setPos({static_cast<int>(pos.x), static_cast<int>(pos.y)});
    return pos;
}

plat::Value CRTBOX(std::optional<int> nTop, std::optional<int> nLeft, std::optional<int> nBottom,
                   std::optional<int> nRight, std::optional<std::string> cTitle,
                   const std::function<plat::Value()>& bBlock) {
    plat::CallScope scope("CRTBOX");
    // Without an argument SETAPPWINDOW only reads the current application window; a window that is
    // not a CrtWindow casts to null.
    auto* old = dynamic_cast<plat::CrtWindow*>(plat::SETAPPWINDOW());
    if (!old) {
        plat::ErrorObject e = plat::ERROR();
        e.description = "Das Anwendungsfenster muss ein Textfenster sein";
        e.operation = "CrtBox";
        // The sixth argument, the block, is passed as nil.
        e.args = {orNil(nTop),
                  orNil(nLeft),
                  orNil(nBottom),
                  orNil(nRight),
                  cTitle ? plat::Value(*cTitle) : plat::Value(),
                  plat::Value()};
        plat::BREAK(std::move(e));
    }
    const int top = nTop.value_or(0);
    const int left = nLeft.value_or(0);
    const int bottom = nBottom.value_or(plat::MAXROW());
    const int right = nRight.value_or(plat::MAXCOL());
    const std::string title = cTitle.value_or(" ");

    const plat::Pos oldPos = old->currentPos();
    // The row count is turned around for y: with MAXROW 24, bottom 20 and font height 16, y is (24
    // - 20) * 16 = 64 pixels added to the old window's y.
    const plat::Pos pos{left * old->fontWidth + oldPos.x,
                        (plat::MAXROW() - bottom) * old->fontHeight + oldPos.y};
    // Colour and cursor are saved before the swap so they can be set again on the box after the
    // clear.
    const std::string oldColor = plat::SETCOLOR();
    const int oldCursor = plat::SETCURSOR();

    auto box = std::make_unique<plat::CrtWindow>(plat::APPDESKTOP(), old, pos, bottom - top + 1,
                                                 right - left + 1);
    box->title = plat::oemToUtf8(title);
    box->minButton = false;
    box->maxButton = false;
    box->sysMenu = false;
    box->closable = false;
    box->taskList = false;  // a box over its window, not a window of its own
    box->clipChildren = false;
    box->border = plat::BORDER_FIXED_SUNKEN2;
    box->fontName = old->fontName;
    box->fontHeight = old->fontHeight;
    box->fontWidth = old->fontWidth;
    box->create();

    // Whatever way bBlock ends, the box goes and the old window is the application window again.
    struct Restore {
        std::unique_ptr<plat::CrtWindow>& box;
        plat::CrtWindow* old;
        ~Restore() {
            box->setModalState(plat::MODAL_NONE);
            box->destroy();
            box.reset();
            plat::SETAPPWINDOW(old);
            plat::SETAPPFOCUS(old);
        }
    } restore{box, old};

    plat::SETAPPWINDOW(box.get());
    plat::SETCOLOR("N/W");
    // The box is cleared in N/W before the old colour comes back, so the block starts on a cleared
    // window in the caller's colour.
    plat::SCROLL();
    plat::SETPOS(0, 0);
    plat::SETCOLOR(oldColor);
    plat::SETCURSOR(oldCursor);
    plat::SETMOUSE(true);
    box->setModalState(plat::MODAL_APPLICATION);
    plat::SETAPPFOCUS(box.get());
    return bBlock();
}

}  // namespace vok
