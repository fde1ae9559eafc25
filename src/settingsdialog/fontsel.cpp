/*
 * Shows a modal font dialog preset to Arial 8 and, on a confirmed choice, writes the font into the
 * entry field as a compound font text. fontText builds that text and FONTSEL runs the dialog.
 */
#include "settingsdialog/fontsel.h"

#include <cmath>

#include "common/xbpget.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/gui/fontdialog.h"
#include "platform/value/runtime.h"

namespace vok {

std::string fontText(double pointSize, const std::string& oemFamily) {
    // Rounds half away from zero, so 8.5 points gives "9.Arial".
    const long size = std::lround(pointSize);
    // The trimmed text is then cut or blank-padded to exactly 30 characters.
    return plat::PADR(plat::ALLTRIM(std::to_string(size) + "." + oemFamily), 30);
}

void FONTSEL(plat::Window* /*oOwner*/, XBPGET* oField) {
    plat::CallScope call("FONTSEL");
    // The host has one set of fonts for screen and printer: no printer device to ask.
    plat::FontDialog dlg(nullptr, nullptr, {0, 0});
    dlg.title = "Schrift Auswahl zum Listen-Druck:";
    dlg.familyName = "Arial";
    dlg.nominalPointSize = 8;
    dlg.strikeOut = false;
    dlg.underscore = false;
    dlg.viewPrinterFonts = true;
    dlg.create();
    dlg.setPos({10, 110});
    // Only a confirmed choice writes the field; otherwise it keeps its value.
    if (auto font = dlg.display(plat::MODAL_APPLICATION)) {
        oField->SETDATA(
            plat::Value(fontText(font->nominalPointSize, plat::utf8ToOem(font->familyName))));
    }
    // Runs after either outcome.
    dlg.destroy();
}

}  // namespace vok
