/*
 * Shows the about dialog: a fixed, application-modal box centred on the desktop with a title, the
 * version from the memory variable _version, lines of text and an Ok button. Closing the window,
 * activating Ok, or pressing Enter or Esc on it sets one shared flag. The modal loop checks that
 * flag after each event and ends; the modal state is then cleared and the dialog destroyed.
 * CHANGEPOS moves any window by an offset from its current position.
 */
#include "frame/aboutbox.h"

#include "common/centerpos.h"
#include "common/delkey.h"
#include "platform/error/callchain.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/memvar/memvar.h"

namespace vok {
namespace {

plat::Static* text(plat::Window* area, plat::Pos pos, plat::Size size, const std::string& caption,
                   int options, plat::PresParam pp = {}) {
    // Caption and options are set before create(), so the control is created with them.
    auto* s = area->add<plat::Static>(pos, size, std::move(pp));
    s->caption = caption;
    s->options = options;
    s->create();
    return s;
}

std::string versionText() {
    // The version is shown only when _version exists and holds text; otherwise the line ends after
    // "Version  ".
    const plat::Value v =
        plat::memvarExists("_version") ? plat::memvarGet("_version") : plat::Value();
    return v.isText() ? v.text() : std::string();
}

}  // namespace

void ABOUTBOX(const std::string&) {
    plat::CallScope scope("ABOUTBOX");
    const plat::Size size{250, 230};
    // The dialog is centred on the desktop's current size, not the size at start-up.
    const plat::Pos pos = CENTERPOS(size, plat::APPDESKTOP()->currentSize());

    plat::ModalLoop loop;
    plat::Dialog dlg(plat::APPDESKTOP(), plat::SETAPPWINDOW(), pos, size, {}, false);
    dlg.taskList = false;
    dlg.minButton = false;
    dlg.maxButton = false;
    dlg.border = plat::BORDER_FIXED_SUNKEN2;
    dlg.title = kAboutTitle;
    bool exit = false;
    // exit is shared by the close callback, the button callbacks and the loop's test below.
    dlg.closeCallback = [&] { exit = true; };
    dlg.create();

    plat::Window* area = dlg.drawingArea();
    area->setColorBG(plat::COLOR_PALEGRAY);
    area->setFontCompoundName("9.Arial");
    const int centred = plat::TEXT_CENTER | plat::TEXT_VCENTER;
    const int wrapped = plat::TEXT_CENTER | plat::TEXT_WORDBREAK;
    text(area, {10, 164}, {216, 24}, "VOK -> ZEM", centred,
         {plat::COLOR_BLUE, std::nullopt, "14.Arial Fett"});
    text(area, {10, 146}, {216, 12}, "Version  " + versionText(), centred);
    text(area, {10, 106}, {216, 40}, "olva soft Software-Entwicklung\rolva soft  www.olva-soft.de",
         wrapped);
    auto* line = area->add<plat::Static>(plat::Pos{10, 100}, plat::Size{216, 2});
    line->type = plat::STATIC_RAISEDLINE;
    line->create();
    text(area, {10, 40}, {216, 48},
         "olva soft  Multi-threaded\r Software\rfür 32bit Betriebssysteme", wrapped);
    auto* ok = area->add<plat::PushButton>(plat::Pos{86, 8}, plat::Size{60, 24});
    ok->caption = "Ok";
    ok->activateCallback = [&] { exit = true; };
    // Enter and Esc close the dialog in addition to the button's own activation.
    ok->keyboardCallback = [&](int key) {
        if (key == plat::KEY_ENTER || key == plat::KEY_ESC) exit = true;
    };
    ok->create();

    dlg.show();
    // The modal state is set after show(), and the focus then goes to Ok so its keyboard handler
    // receives Enter and Esc.
    dlg.setModalState(plat::MODAL_APPLICATION);
    plat::SETAPPFOCUS(ok);
    DELKEY();
    loop.run(
        [&](const plat::LoopEvent&) { return exit ? plat::LoopNext::End : plat::LoopNext::GoOn; });
    // The modal state is cleared before destroy(), in the reverse order of setting it up.
    dlg.setModalState(plat::MODAL_NONE);
    dlg.destroy();
    DELKEY();
}

void CHANGEPOS(plat::Window* oXbp, plat::Pos aDelta) {
    const plat::Pos p = oXbp->currentPos();
    // Example: a window at (10, 20) moved by (5, -3) ends at (15, 17).
    oXbp->setPos({p.x + aDelta.x, p.y + aDelta.y});
}

}  // namespace vok
