#include "common/centerpos.h"

#include "common/delkey.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"

namespace vok {

plat::Pos CENTERPOS(plat::Size aSize, plat::Size aRefSize, int yOffset) {
    // Integer division cuts towards zero, as Int() of the halves does.
    return {(aRefSize.w - aSize.w) / 2, (aRefSize.h - aSize.h) / 2 + yOffset};
}

void CENTERBOX(plat::Window* oOwner, plat::Size& aSize, const std::string& cText, int nTicks) {
    plat::CallScope scope("CENTERBOX");
    plat::Window* oldFocus = plat::SETAPPFOCUS();
    plat::Window* parent = oOwner && oOwner->parent() ? oOwner->parent() : plat::APPDESKTOP();
    const plat::Size ps = parent->currentSize();
    aSize.w = static_cast<int>(cText.size()) * 7 + 26;
    aSize.h = aSize.h + 42;

    plat::Dialog box(parent, oOwner, {0, 0}, aSize, {}, false);
    box.border = plat::BORDER_FIXED_SUNKEN2;
    box.taskList = true;
    box.minButton = false;
    box.maxButton = false;
    box.icon = 110;
    box.title = "  Info !";
    box.setModalState(plat::MODAL_APPLICATION);
    box.create();
    const plat::Size bs = box.currentSize();
    box.setPos({(ps.w - bs.w) / 2, (ps.h - bs.h) / 2});
    box.show();

    auto* text = box.drawingArea()->add<plat::Static>(
        plat::Pos{3, 3}, plat::Size{aSize.w - 16, aSize.h - 35},
        plat::PresParam{plat::COLOR_WHITE, plat::COLOR_DARKGREEN, "12.System"});
    text->caption = plat::oemToUtf8(cText);
    text->options = plat::TEXT_CENTER | plat::TEXT_VCENTER;
    text->create();

    plat::SETAPPFOCUS(&box);
    DELKEY();

    // The window system may hand the focus over a moment later: only a focus that the box had
    // and lost ends it.
    bool hadFocus = box.hasFocus();
    int nEvent = 0;
    while (nEvent != plat::EVT_CLOSE) {
        plat::Value mp1, mp2;
        plat::Window* target = nullptr;
        nEvent = plat::APPEVENT(mp1, mp2, target, 1);  // not handed on: the box uses it up
        --nTicks;
        const bool focused = box.hasFocus();
        hadFocus = hadFocus || focused;
        if (nTicks == 0 || nEvent == plat::EVT_KEYBOARD || (hadFocus && !focused)) break;
        plat::SLEEP(2);
    }
    plat::SETAPPFOCUS(oldFocus);
    box.destroy();
}

void PLAYSOUND() {}

}  // namespace vok
