// Right-aligned printing.
#pragma once

#include <string_view>

#include "platform/gui/window.h"

namespace plat::print {
class PresSpace;
}

namespace vok {

// Draws the OEM text cText, converted to the ANSI code page, so that it ends at aPos.x; its base
// line on aPos.y. The width is measured on the converted text, the one that is drawn, so the
// right edge holds for every character. An empty text draws nothing.
void GRARIGHTAT(plat::print::PresSpace& oPS, plat::Pos aPos, std::string_view cText);

}  // namespace vok
