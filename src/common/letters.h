// Names for letters.
#pragma once

#include <string>
#include <string_view>

namespace vok {

// A name stored as "surname, first name" turned into "first name surname": the second part
// (between the first and a second comma) trimmed, a blank, the first part as it stands. Without
// a second part the name comes back unchanged; a third part is dropped.
std::string NAMTOK(std::string_view cName);

}  // namespace vok
