// The program's one help object, and every help topic the program asks for.
#pragma once

#include <array>

#include "platform/gui/window.h"
#include "platform/help/help.h"

namespace vok {

inline constexpr const char* kHelpFile = "vok2zem.chm";
inline constexpr const char* kHelpStartTopic = "vok2zem.html";

// The topic of each window's help label and of the Hilfe menu, as the program names them. Each
// must be an anchor of a page that the build installs beside the program (resources/help). A
// window without a label of its own shows, on F1, the topic of the window it belongs to
// (plat::helpLabelFor): the about box and the message boxes, the main window's; the font choice,
// the settings'.
inline constexpr const char* kHelpMainWindow = "vok2Zem.html#start";
inline constexpr const char* kHelpSettings = "vok2Zem.html#parameter";
inline constexpr const char* kHelpFolderPicker = "vok2Zem.html#ordner";
inline constexpr const char* kHelpFileError = "vok2Zem.html#dateifehler";
inline constexpr const char* kHelpBranches = "vok2Zem.html#filial";
inline constexpr const char* kHelpEvaluation = "vok2Zem.html#neu";
inline constexpr const char* kHelpNewEvaluation = "vok2Zem.html#auswertung";
inline constexpr const char* kHelpExport = "vok2Zem.html#output";
inline constexpr const char* kHelpPrinterChoice = "vok2Zem.html#druck";
inline constexpr const char* kHelpAddressMemo = "adressen.html#memo";
inline constexpr std::array kHelpTopics = {kHelpStartTopic,    kHelpMainWindow,    kHelpSettings,
                                           kHelpFolderPicker,  kHelpFileError,     kHelpBranches,
                                           kHelpEvaluation,    kHelpNewEvaluation, kHelpExport,
                                           kHelpPrinterChoice, kHelpAddressMemo};

// The help object for "vok2zem.chm" with the start topic "vok2zem.html", made at the first call
// and kept to the end of the program. The focus is the same after the call as before.
plat::HelpObject* HELPOBJECT();

// The help label of a window: the program's help object at one of the topics above.
plat::HelpLabel helpLabel(const char* topic);

}  // namespace vok
