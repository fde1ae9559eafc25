// runtime: the text functions of the original runtime over plat::Value.
//
// Stands in for STR, TRANSFORM, DTOC and the other text functions the program calls.
// Contract:
//  - Texts are OEM (CP850) byte strings; every width and position counts bytes.
//  - Numbers are rounded half away from zero on their decimal value: the double is first taken to
//    15 significant digits, so 2.675 rounds to 2.68 although its binary value lies below.
//  - A number too wide for its width comes out as that many asterisks, never cut.
//  - The run-time options are fixed as the program sets them at start-up: two decimals for computed
//    numbers, no fixed decimals, dates DD.MM.YYYY with the century.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace plat {

// Decimals of a computed number turned into text without a given count (run-time option 3).
inline constexpr int kDefaultDecimals = 2;
// Least width of the integer part when STR is not given a width.
inline constexpr int kDefaultIntegerWidth = 10;

// n rounded half away from zero to dec decimals (dec < 0 counts as 0).
double ROUND(double n, int dec);

// n with dec decimals right-aligned in width bytes; nullopt when it does not fit (or is not
// finite). No sign for a value that rounds to zero. The form the table engine stores numeric
// fields in. REQUIRES: width >= 1.
std::optional<std::string> formatFixed(double n, int width, int dec);

// STR(n, width, dec). width < 1: the default width, that is at least 10 places for the integer
// part (more when it needs them, so the default never overflows) plus the point and the decimals.
// dec < 0: no decimals when a width was given; without a width an integral value has none and any
// other value kDefaultDecimals. Too wide for the width: width asterisks.
std::string STR(double n, int width = -1, int dec = -1);

}  // namespace plat
