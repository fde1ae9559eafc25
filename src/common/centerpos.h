// Centring a window, and the self-closing info box.
#pragma once

#include <string>

#include "platform/gui/window.h"

namespace vok {

// The form of CENTERPOS that lies higher on the screen.
inline constexpr int kCenterHigher = 72;

// The position at which a window of aSize lies centred in an area of aRefSize, halves dropped
// (a window larger than the area gets a negative position); yOffset is added to y after the cut.
plat::Pos CENTERPOS(plat::Size aSize, plat::Size aRefSize, int yOffset = 0);

// Shows cText (OEM text) in a small application-modal box centred over oOwner's parent until
// nTicks passes of the box's loop have run (about 3 hundredths each), a key is pressed, the box
// loses the focus or is closed; the key or click that ends it is used up. aSize: only the height
// is read; afterwards it holds the box's size {Len * 7 + 26, height + 42}.
void CENTERBOX(plat::Window* oOwner, plat::Size& aSize, const std::string& cText, int nTicks = 50);

// A sound hook that makes no sound.
void PLAYSOUND();

}  // namespace vok
