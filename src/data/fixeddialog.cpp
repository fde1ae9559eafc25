/*
 * Creates an opening-phase dialog placed from the main window's position and size, makes it
 * application-modal, and sets its drawing area's font after create.
 */
#include "data/fixeddialog.h"

#include "common/windowvars.h"
#include "platform/gui/events.h"
#include "platform/memvar/memvar.h"

namespace vok {

std::unique_ptr<plat::Dialog> fixedDialog(const std::string& title, plat::Size size, int yOffset,
                                          const std::string& font) {
    const plat::Pos sysPos = windowvars::mainPos();
    const plat::Size sysSize = windowvars::mainSize();
    // Example: a main window at x 0 sized 640 x 480, with a dialog of 320 x 100 and yOffset 80,
    // gives x 160 and y 370.
    auto dlg = std::make_unique<plat::Dialog>(
        plat::APPDESKTOP(), nullptr,
        plat::Pos{sysPos.x + sysSize.w / 2 - size.w / 2, (sysSize.h + size.h) / 2 + yOffset}, size,
        plat::PresParam{}, true);
    dlg->title = title;
    dlg->icon = 110;
    dlg->taskList = true;
    dlg->sysMenu = false;
    dlg->minButton = false;
    dlg->maxButton = false;
    dlg->setModalState(plat::MODAL_APPLICATION);
    dlg->create();
    dlg->drawingArea()->setFontCompoundName(font);
    return dlg;
}

}  // namespace vok
