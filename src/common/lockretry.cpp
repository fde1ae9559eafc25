/*
 * Builds the status line shown at a lock attempt from the poll count divided by ten.
 */
#include "common/lockretry.h"

#include "platform/value/runtime.h"

namespace vok {

std::string LockRetry::status(Kind kind) const {
    // At a count of 30 the line starts with "3. Versuch".
    const std::string n = plat::LTRIM(plat::STR(num_ / 10.0, 6));
    return kind == Kind::Record ? n + ". Versuch    Datensatzsperre, zur Zeit nicht möglich "
                                : n + ". Versuch  Dateisperre, zur Zeit nicht möglich ";
}

}  // namespace vok
