// FONTSEL: the choice of the printer font in the font dialog.
#pragma once

#include <string>

#include "platform/gui/window.h"

namespace vok {

class XBPGET;

// The compound font text of a chosen font: the point size as a whole number (rounded), a point
// and the family name, cut or filled with blanks to 30 characters ("8.Arial" and 23 blanks).
// A size of 100 or more is written in full ("100.Arial"), so the printout can still split it.
std::string fontText(double pointSize, const std::string& oemFamily);

// Shows the font dialog, starting at Arial 8 whatever the setting holds, and on a confirmed
// choice shows its text in oField (the setting itself changes only when the caller takes the
// field's value). Cancel leaves the field as it was. The caller disables oOwner around the call.
void FONTSEL(plat::Window* oOwner, XBPGET* oField);

}  // namespace vok
