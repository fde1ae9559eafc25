// The program's one help object.
#pragma once

#include "platform/help/help.h"

namespace vok {

inline constexpr const char* kHelpFile = "vok2zem.chm";
inline constexpr const char* kHelpStartTopic = "vok2zem.html";

// The help object for "vok2zem.chm" with the start topic "vok2zem.html", made at the first call
// and kept to the end of the program. The focus is the same after the call as before.
plat::HelpObject* HELPOBJECT();

}  // namespace vok
