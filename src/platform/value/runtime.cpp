#include "platform/value/runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plat {
namespace {

// The magnitude of a number rounded to dec decimals, as decimal digits.
struct Decimal {
    bool negative = false;
    std::string integer;   // no leading zeros; "0" for a zero integer part
    std::string fraction;  // exactly dec digits
};

// Rounds |n| half away from zero on its 15-significant-digit decimal value.
// REQUIRES: n is finite, dec >= 0.
Decimal toDecimal(double n, int dec) {
    Decimal out;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(n));
    // buf: d.dddddddddddddde[+-]xx
    std::string digits;
    digits.reserve(15);
    digits.push_back(buf[0]);
    digits.append(buf + 2, 14);
    const int exp10 = std::atoi(buf + 17);
    // Digits before the decimal point in `digits` (may be <= 0 or > 15).
    const int intLen = exp10 + 1;
    const int keep = intLen + dec;  // digits of `digits` that survive the rounding
    std::string kept;               // the surviving digits, rounded
    int keptIntLen = intLen;
    if (keep < 0) {
        kept.clear();
    } else if (keep >= static_cast<int>(digits.size())) {
        kept = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
    } else {
        kept = digits.substr(0, static_cast<std::size_t>(keep));
        if (digits[static_cast<std::size_t>(keep)] >= '5') {
            int i = keep - 1;
            while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
                kept[static_cast<std::size_t>(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++kept[static_cast<std::size_t>(i)];
            } else {
                kept.insert(kept.begin(), '1');
                ++keptIntLen;
            }
        }
    }
    // Lay the kept digits out as integer and fraction, padding with zeros on either side.
    const int fracStart = keptIntLen;  // index in `kept` where the fraction begins
    std::string integer;
    for (int i = 0; i < fracStart; ++i) {
        integer.push_back(i < static_cast<int>(kept.size()) ? kept[static_cast<std::size_t>(i)]
                                                            : '0');
    }
    std::string fraction;
    for (int i = fracStart; i < fracStart + dec; ++i) {
        fraction.push_back(
            i >= 0 && i < static_cast<int>(kept.size()) ? kept[static_cast<std::size_t>(i)] : '0');
    }
    const auto firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string::npos ? "0" : integer.substr(firstNonZero);
    const bool zero = integer == "0" && fraction.find_first_not_of('0') == std::string::npos;
    out.negative = n < 0 && !zero;
    out.integer = std::move(integer);
    out.fraction = std::move(fraction);
    return out;
}

std::string plainText(const Decimal& d) {
    std::string s = d.negative ? "-" : "";
    s += d.integer;
    if (!d.fraction.empty()) {
        s += '.';
        s += d.fraction;
    }
    return s;
}

}  // namespace

double ROUND(double n, int dec) {
    if (!std::isfinite(n)) return n;
    if (dec < 0) dec = 0;
    return std::strtod(plainText(toDecimal(n, dec)).c_str(), nullptr);
}

std::optional<std::string> formatFixed(double n, int width, int dec) {
    if (!std::isfinite(n) || width < 1) return std::nullopt;
    if (dec < 0) dec = 0;
    std::string s = plainText(toDecimal(n, dec));
    if (static_cast<int>(s.size()) > width) return std::nullopt;
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string STR(double n, int width, int dec) {
    if (width < 1) {
        if (dec < 0) dec = std::isfinite(n) && n == std::trunc(n) ? 0 : kDefaultDecimals;
        if (!std::isfinite(n)) return std::string(kDefaultIntegerWidth, '*');
        const Decimal d = toDecimal(n, dec);
        const int intWidth = static_cast<int>(d.integer.size()) + (d.negative ? 1 : 0);
        width = std::max(kDefaultIntegerWidth, intWidth) + (dec > 0 ? dec + 1 : 0);
    } else if (dec < 0) {
        dec = 0;
    }
    if (auto s = formatFixed(n, width, dec)) return *s;
    return std::string(static_cast<std::size_t>(width), '*');
}

}  // namespace plat
