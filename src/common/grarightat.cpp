/*
 * Converts once, takes the x of the converted text box's third point as the width, and starts
 * drawing that far left.
 */
#include "common/grarightat.h"

#include "platform/codepage/codepage.h"
#include "platform/print/print.h"

namespace vok {

void GRARIGHTAT(plat::print::PresSpace& oPS, plat::Pos aPos, std::string_view cText) {
    if (cText.empty()) return;
    const std::string ansi = plat::oemToAnsi(cText);
    const int width = plat::print::GRAQUERYTEXTBOX(oPS, ansi)[2].x;
    plat::print::GRASTRINGAT(oPS, {aPos.x - width, aPos.y}, ansi);
}

}  // namespace vok
