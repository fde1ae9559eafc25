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

// TRANSFORM(value, picture). A picture is an optional function part ("@" and letters, ended by a
// blank) and a template. Functions: "!" upper case, "Z" blanks for a number that rounds to zero;
// others are ignored. By kind:
//  - text: without a template as is; with one, each of "9#AXNLY!" takes the next character (blank
//    when the text runs out, upper-cased for "!"), every other character is copied; longer text is
//    cut to the template.
//  - number: without a template as STR(n); with one, "9" and "#" are digit places, the first "."
//    the decimal point, "," a separator shown only between digits, other characters copied. The
//    sign takes a digit place. Too wide: "*" in every digit place, the rest kept ("***.**").
//  - date: DTOC (the template is the date's own layout, "99.99.9999").
//  - logical: "T" or "F". NIL: empty text.
std::string TRANSFORM(const Value& v, std::string_view picture = {});

// "DD.MM.YYYY"; the empty date gives "  .  .    ".
std::string DTOC(Date d);
// "YYYYMMDD"; the empty date gives 8 blanks.
std::string DTOS(Date d);
// Parses day, month and year separated by one non-digit each ("01.02.2024", " 1.2.2024"); a year
// of one or two digits lies in 1900-1999 (the runtime's default epoch). Blank, malformed or
// impossible dates give the empty date.
Date CTOD(std::string_view s);
// First day of the date's month; the empty date stays empty.
Date BOM(Date d);
// 1-12; 0 for the empty date.
int MONTH(Date d);

// True for NIL, false, 0, the empty date and a text of only blanks, tabs, CR and LF.
bool EMPTY(const Value& v);

// s cut or padded with fill on the right to n bytes (n < 0 counts as 0).
std::string PADR(std::string_view s, int n, char fill = ' ');
// Blanks (' ') removed on the right, the left, or both sides.
std::string TRIM(std::string_view s);
std::string RTRIM(std::string_view s);
std::string LTRIM(std::string_view s);
std::string ALLTRIM(std::string_view s);
// Every occurrence of search replaced, left to right; an empty search changes nothing.
std::string STRTRAN(std::string_view s, std::string_view search, std::string_view replace = {});
// Upper case in CP850: ASCII letters and the accented letters that have an upper-case form in the
// code page (ä -> Ä, é -> É, ...); ß, ÿ and the dotless i stay as they are.
std::string UPPER(std::string_view s);

}  // namespace plat
