// The fixed dialogs of the opening phase (progress, file error): application-modal, in the task
// list, with the program's icon, no system menu and no minimise/maximise buttons.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/window.h"

namespace vok {

// Created and laid out on the desktop: x centred over the main window (aSySpos/aSySize, when not
// there 640 x 480 at 0,0); y is (main height + dialog height) / 2 + yOffset, which does not
// follow the main window's y. The drawing area gets `font`.
// REQUIRES: GUI thread.
std::unique_ptr<plat::Dialog> fixedDialog(const std::string& title, plat::Size size, int yOffset,
                                          const std::string& font);

}  // namespace vok
