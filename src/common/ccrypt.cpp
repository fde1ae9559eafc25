#include "common/ccrypt.h"

namespace vok {
namespace {

// Fixed for good: texts scrambled with them must still come back.
constexpr int kBase = 0xB7;
constexpr int kPeriod = 7;

}  // namespace

std::string CCRYPT(std::string_view cText, int nShift) {
    if (nShift > 9) nShift %= 10;
    std::string out;
    out.reserve(cText.size());
    for (std::size_t i = 1; i <= cText.size(); ++i) {
        nShift = -nShift;  // alternates: the first character takes the negated shift
        const int code = static_cast<unsigned char>(cText[i - 1]);
        const int n = kBase - code + nShift - static_cast<int>(i % kPeriod);
        // Wrapping keeps the steps self-undoing for every byte value.
        out += static_cast<char>(static_cast<unsigned char>(n & 0xFF));
    }
    return out;
}

}  // namespace vok
