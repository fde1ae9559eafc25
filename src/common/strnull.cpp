/*
 * Builds an "@Z" picture of nines for the wanted width and decimals, formats through it and turns
 * blanks into zeros.
 */
#include "common/strnull.h"

#include <algorithm>

#include "platform/value/runtime.h"

namespace vok {

std::string STRNULL(double nValue, int nLen, int nDec) {
    if (nDec < 0) nDec = 0;
    // Example: nLen 8, nDec 2 gives the picture "@Z 99999.99".
    if (nDec > 0) --nLen;  // room for the decimal point
    std::string picture = "@Z ";
    picture.append(static_cast<std::size_t>(std::max(nLen - nDec, 0)), '9');
    if (nDec > 0) {
        picture += '.';
        picture.append(static_cast<std::size_t>(nDec), '9');
    }
    return plat::STRTRAN(plat::TRANSFORM(nValue, picture), " ", "0");
}

}  // namespace vok
