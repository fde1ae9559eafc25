/*
 * Reorders a "surname, first name" text by splitting at the first comma and cutting the second
 * part at any further comma.
 */
#include "common/letters.h"

#include "platform/value/runtime.h"

namespace vok {

std::string NAMTOK(std::string_view cName) {
    const std::size_t comma = cName.find(',');
    if (comma == std::string_view::npos) return std::string(cName);
    const std::string_view first = cName.substr(0, comma);
    std::string_view second = cName.substr(comma + 1);
    second = second.substr(0, second.find(','));
    // An empty second part, as in "Meier,", returns the input as it stands.
    if (plat::EMPTY(plat::Value(second))) return std::string(cName);
    return plat::ALLTRIM(second) + " " + std::string(first);
}

}  // namespace vok
