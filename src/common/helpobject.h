// The program's one help object, and every help topic the program asks for.
#pragma once

#include <array>

#include "platform/help/help.h"

namespace vok {

inline constexpr const char* kHelpFile = "vok2zem.chm";
inline constexpr const char* kHelpStartTopic = "vok2zem.html";

// The topics of the help labels and of the Hilfe menu, as the program names them. Each must be
// an anchor of a page that the build installs beside the program (resources/help).
inline constexpr const char* kHelpMainWindow = "vok2Zem.html#start";
inline constexpr const char* kHelpSettings = "vok2Zem.html#parameter";
inline constexpr const char* kHelpBranches = "vok2Zem.html#filial";
inline constexpr const char* kHelpEvaluation = "vok2Zem.html#neu";
inline constexpr const char* kHelpExport = "vok2Zem.html#output";
inline constexpr const char* kHelpAddressMemo = "adressen.html#memo";
inline constexpr std::array kHelpTopics = {kHelpStartTopic, kHelpMainWindow, kHelpSettings,
                                           kHelpBranches,   kHelpEvaluation, kHelpExport,
                                           kHelpAddressMemo};

// The help object for "vok2zem.chm" with the start topic "vok2zem.html", made at the first call
// and kept to the end of the program. The focus is the same after the call as before.
plat::HelpObject* HELPOBJECT();

}  // namespace vok
