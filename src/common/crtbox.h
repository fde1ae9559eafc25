// Window helpers: centring in the parent, and a text-window box over the application window.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/gui/window.h"
#include "platform/value/value.h"

namespace vok {

// A position with the fractions kept.
struct PosF {
    double x = 0;
    double y = 0;
    friend bool operator==(PosF, PosF) = default;
};

// Moves oXbp to the middle of its parent, {(parent w - w) / 2, (parent h - h) / 2} from the
// current sizes, and returns that position with its fractions; the window itself goes to the
// whole pixel below. REQUIRES: oXbp has a parent.
PosF CENTERXBP(plat::Window* oXbp);

// Opens a modal text window exactly over the rows nTop..nBottom and columns nLeft..nRight of the
// application window (defaults: all of it), titled cTitle (OEM; default one blank), cleared in
// black on white with the cursor at 0, 0, and runs bBlock in it: while bBlock runs the box is
// the application window, so text-mode output and INKEY address it. Afterwards the box is gone
// and the old application window has the focus again (also when bBlock leaves by an exception).
// Returns what bBlock returns.
// An application window that is not a text window: breaks (plat::BREAK) with an error object
// (operation "CrtBox", the six arguments, nothing allowed) before anything else happens.
plat::Value CRTBOX(std::optional<int> nTop, std::optional<int> nLeft, std::optional<int> nBottom,
                   std::optional<int> nRight, std::optional<std::string> cTitle,
                   const std::function<plat::Value()>& bBlock);

}  // namespace vok
