// Letter printing: a text centred on a point, the letterhead with its footer, the address block.
//
// HEADPRINT and ADRPRINT take their layout from memory variables that the calling application
// declares and fills (the library declares none): _HD_HDON, _HD_HEADPOS, _RF_LRAND, _HD_BMPL1,
// _HD_BMPF1, _HD_TEXT1.._HD_TEXT3, _HD_FONT1.._HD_FONT3, _HD_FITL1.._HD_FITL3, _HD_FTON,
// _HD_FRAND, _HD_FPOS, _HD_FTEX1.._HD_FTEX7 for the head and footer; _HD_ARAND, _HD_APOS,
// _HD_FTABON, _HD_ABSEND, _HD_KDNUM for the address. Positions are in the units of the
// presentation space, y upwards. A variable that is not declared goes through the runtime's error
// handling. Texts are drawn as they are stored, without code-page conversion. Each call sets its
// own fonts on oPS, sets the caller's font again before it returns and leaves the page to the
// caller.
// REQUIRES: GUI thread; a document begun on oPS's device.
#pragma once

#include <string_view>

#include "platform/gui/window.h"

namespace plat::print {
class PresSpace;
}

namespace vok {

// Draws cText with its horizontal middle on aPos.x and its base line on aPos.y (the width
// measured as GRARIGHTAT measures it).
void GRACENTER(plat::print::PresSpace& oPS, plat::Pos aPos, std::string_view cText);

// The letterhead from _HD_HEADPOS down (three text lines, each stepping down by five times its
// point size, or the picture _HD_BMPF1 hanging from the head position) and, when _HD_FTON, the
// seven footer lines from _HD_FPOS + 300 down to _HD_FPOS. Nothing at all when _HD_HDON is false.
void HEADPRINT(plat::print::PresSpace& oPS);

// The address block of the current record of the address table (alias A1: FIRM, NDAT, NAME1,
// NAME2, NAME3, STRAS, OW, PLZ, ORT), its last line (postal code and town) on _HD_APOS.
void ADRPRINT(plat::print::PresSpace& oPS);

}  // namespace vok
