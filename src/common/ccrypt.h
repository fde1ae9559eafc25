// CCRYPT: a character scrambler. It is NOT encryption: it only hides a text from a reader at a
// glance. Anyone with this code, or a few samples, turns it back; never use it for passwords or
// anything that must stay secret.
#pragma once

#include <string>
#include <string_view>

namespace vok {

// Scrambles cText byte by byte under the shift nShift; the same call on the result gives cText
// back. A shift above 9 is cut to its last decimal digit; a shift of 9 or less (negative ones
// included) is taken as it is. The result is as long as cText.
std::string CCRYPT(std::string_view cText, int nShift);

}  // namespace vok
