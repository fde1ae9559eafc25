// The about box, and moving a window by a distance.
#pragma once

#include <string>

#include "platform/gui/window.h"

namespace vok {

inline constexpr const char* kAboutTitle = "  VOK  Programm Info";

// Shows the product information, centred on the screen, application-modal, until "Ok", Enter,
// Esc or its close box. The argument is not used.
void ABOUTBOX(const std::string& unused = "");

// Moves oXbp by aDelta {dx, dy}.
void CHANGEPOS(plat::Window* oXbp, plat::Pos aDelta);

}  // namespace vok
