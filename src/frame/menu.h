// The main window's menu bar: four menus, every item check-marked, font "8.Helv".
//
//   "~Auswertung " + 13 blanks   "~Auswertung neu / zeigen "  the evaluation window (AUSWERTUNG)
//                                "Auswertung ~drucken "       the printout
//                                "Auswertung ~Output "        the export dialog
//                                separator, "Beenden "        ends at once, without a question
//   "~Parameter" + 13 blanks     "Parameter "                 the settings dialog
//   "~Filial-Ordner" + 13 blanks "Filial Ordner"              the branch registry
//   "~Hilfe"                     "Hilfe ~VOK->ZEM"            the help page, else HERROR
//                                separator, "~Email versenden", separator, "~Produktinformation"
//
// Each item's action is one line of menu.cpp.
#pragma once

#include <string>

#include "platform/gui/controls.h"

namespace vok {

inline constexpr const char* kHelpMissing = "HTML-Hilfe ist nicht installiert          ";

// Fills the bar (font, the first three menus, then HELPMENU). Returns the last menu it made.
// REQUIRES: the settings are declared (the evaluation reads the data folder when chosen).
plat::Menu* MENUCREATE(plat::MenuBar* oMenuBar);
// A menu with that title made on oParent; the caller adds it to the bar after its items.
plat::Menu* SUBMENUNEW(plat::Window* oParent, const std::string& cTitle);
// The "~Hilfe" menu, added to the bar as its last menu.
void HELPMENU(plat::MenuBar* oMenuBar);
// The box shown when the help cannot be shown.
void HERROR();

}  // namespace vok
