// Zero-filled number texts for file names, numbers and columns.
#pragma once

#include <string>

namespace vok {

// nValue as nLen characters with nDec decimals, leading blanks turned into zeros: STRNULL(3, 2) is
// "03", STRNULL(12.5, 8, 2) "00012.50". Formatted through the "@Z" picture, so a value that rounds
// to zero has no decimal point ("00000" for 0 in 5 with 2 decimals), a sign stays where the picture
// puts it ("00-5"), and a value too wide comes out as the runtime's overflow text ("**.**").
std::string STRNULL(double nValue, int nLen, int nDec = 0);

}  // namespace vok
