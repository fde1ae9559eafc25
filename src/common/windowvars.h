// windowvars: typed access to the shared window variables.
//
// The frame publishes the main window, its place on the desktop and its text panels as public
// memory variables (maindlg, aSySpos, aSySize, oPfad, oxb1, oxb2, oMsg1, oMsg2, oMsg3); windows
// opened later take the main window as owner, place themselves by its position and write into its
// panels. No code outside this pair spells those names.
#pragma once

#include "platform/gui/window.h"

namespace plat {
class Dialog;
class Static;
}  // namespace plat

namespace vok::windowvars {

// The main window; nullptr before the frame published it.
plat::Dialog* mainDialog();

// The main window's position and size on the desktop; {0, 0} and {640, 480} before the frame
// published them.
plat::Pos mainPos();
plat::Size mainSize();

// The main window's text panels: the data folder, information and name panels and the three
// message lines. nullptr before the frame published them.
enum class Panel { DataFolder, Info, Name, Message1, Message2, Message3 };
plat::Static* panel(Panel which);

// For the frame: declares the shared window variables as publics (empty), then fills them. The
// objects must outlive every reader: the frame keeps them for the program's life.
void declare();
void publishMainDialog(plat::Dialog* dialog);
void publishPlacement(plat::Pos* pos, plat::Size* size);
void publishPanel(Panel which, plat::Static* panel);

}  // namespace vok::windowvars
