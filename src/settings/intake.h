// The e-mail address of the institute's data intake: the default of the setting _PR_INTADR and the
// address in the main window's message line.
#pragma once

#include <string_view>

namespace vok {

// DEPLOYMENT VALUE - placeholder. Replace with the institute's real intake address before the
// program goes to a shop; nothing else needs to change.
inline constexpr std::string_view kIntakeAddress = "daten@zem-institut.example";

}  // namespace vok
