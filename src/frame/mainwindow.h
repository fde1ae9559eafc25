// The main window: 640 x 480, the three information panels, the picture, the message panel and
// the status line. It publishes itself, its place and its panels for other windows through
// common/windowvars.h.
#pragma once

#include <string>

#include "platform/gui/controls.h"

namespace vok {

inline constexpr plat::Size kMainSize{640, 480};

// Builds the main window (the publics above get their objects), stores its menu bar with APPMENU
// and shows it. Replaces a main window built before (tests build it more than once).
// REQUIRES: the publics are declared and the settings restored.
plat::Dialog* buildMainWindow();

// The main window, nullptr before it is built.
plat::Dialog* mainWindow();

// The status line's text, built once with the window: the maker's line (83 characters), the free
// memory in MB and today's date.
std::string statusText();

}  // namespace vok
