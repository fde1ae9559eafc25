#pragma once

namespace plat::gui {

// Whether the program runs on an X display with a window manager (one that says so on the root
// window, as every current one does): only then are windows framed and activated by another
// program, a moment after they are shown.
bool x11WindowManagerRuns();

}  // namespace plat::gui
