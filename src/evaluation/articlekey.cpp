/*
 * Turns the two words back into the 13 bytes: eight from head, the remaining five from tail.
 */
#include "evaluation/articlekey.h"

#include <cstring>

namespace vok {

std::string ArticleKey::text() const {
    char bytes[kWidth];
    std::memcpy(bytes, &head, 8);
    std::memcpy(bytes + 8, &tail, kWidth - 8);
    return std::string(bytes, kWidth);
}

}  // namespace vok
