// The mail hand-off's decisions: which intake addresses may be handed over, the command that
// hands one over, and what the user is told when that does not work. Qt-free.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vok {

// True when every character is one an e-mail address may hold: ASCII letters, digits and
// . _ % + - @. A blank, "&" or any other character a command line could give a meaning to, and
// every byte outside ASCII, is refused.
bool mailAddressAllowed(std::string_view address);

// The desktop's opener with "mailto:" + address as its one argument.
std::vector<std::string> mailCommand(std::string_view address);

// The message for an address that was refused (UTF-8).
std::string mailAddressRefusedText(std::string_view address);
// The message when the opener is missing, could not be started (err: an errno) or ended at once
// with a failure (exitCode).
std::string mailOpenerMissingText();
std::string mailStartFailedText(int err);
std::string mailOpenerFailedText(int exitCode);
inline constexpr const char* kMailBoxTitle = "Email Versand:";

}  // namespace vok
