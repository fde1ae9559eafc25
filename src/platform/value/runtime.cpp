/*
 * Provides the runtime's number, text and date helpers. All number formatting goes through
 * toDecimal, which prints the magnitude with 15 significant digits and rounds that decimal text
 * half away from zero. ROUND, STR, formatFixed and TRANSFORM therefore agree on a value's digits.
 * TRANSFORM splits its picture into '@' function flags and a template, then fills the template's
 * places from the text or from the rounded number. Upper-casing maps each byte through the OEM
 * code page and back, using a table built on first use.
 */
#include "platform/value/runtime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/codepage/codepage.h"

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
    // %.14e gives one digit, the point and 14 more digits, so buf[0] and buf+2 supply 15
    // significant digits, and buf+17 is the exponent's sign after the 'e'.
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
        // Example: 2.345 with dec 2 prints as 2.34500000000000e+00, so keep is 3, kept is "234",
        // and the next digit '5' rounds it to "235": integer "2", fraction "35". The binary value
        // lying just below 2.345 does not matter here.
        kept = digits.substr(0, static_cast<std::size_t>(keep));
        if (digits[static_cast<std::size_t>(keep)] >= '5') {
            int i = keep - 1;
            // The carry runs through nines. For 9.996 with dec 2, "999" becomes "000", then a '1'
            // is prepended and the integer part grows to two digits: "10" and "00".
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
        // When keep was 0, the carry can leave keptIntLen below zero. For 0.006 with dec 2, kept
        // is "1" and fracStart is -1, so the integer part is "0" and the fraction loop gives "0"
        // then "1": 0.01.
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
    // The sign is dropped when the rounded value is zero, so -0.001 with 2 decimals reads "0.00",
    // not "-0.00".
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

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Template characters that take one byte of text; any other template character is copied as it
// stands.
constexpr std::string_view kTextPlaces = "9#AXNLY!";

struct Picture {
    bool upper = false;
    bool zeroBlank = false;
    std::string_view tmpl;
};

Picture parsePicture(std::string_view pic) {
    Picture p;
    // After '@', the function letters run up to the first blank and the template follows it. "@Z
    // 999.99" sets zeroBlank with template "999.99"; "@!" alone has no template.
    if (!pic.empty() && pic.front() == '@') {
        const auto blank = pic.find(' ');
        const std::string_view functions =
            pic.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
        for (const char f : functions) {
            if (f == '!') p.upper = true;
            if (f == 'Z' || f == 'z') p.zeroBlank = true;
        }
        p.tmpl = blank == std::string_view::npos ? std::string_view{} : pic.substr(blank + 1);
    } else {
        p.tmpl = pic;
    }
    return p;
}

char upperByte(char c) {
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            char32_t u = oemToUnicode(static_cast<unsigned char>(b));
            // Lower-case ASCII letters, and code points 0xE0 to 0xFE other than 0xF7, move down by
            // 0x20. A byte whose upper case has no OEM code keeps its own value.
            if ((u >= U'a' && u <= U'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) u -= 0x20;
            const int up = unicodeToOem(u);
            t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(up >= 0 ? up : b);
        }
        return t;
    }();
    return static_cast<char>(table[static_cast<unsigned char>(c)]);
}

std::string transformText(const std::string& text, const Picture& p) {
    if (p.tmpl.empty()) return p.upper ? UPPER(text) : text;
    std::string out;
    out.reserve(p.tmpl.size());
    std::size_t next = 0;
    for (const char t : p.tmpl) {
        if (kTextPlaces.find(t) == std::string_view::npos) {
            out.push_back(t);
            continue;
        }
        // When the text runs out, places are filled with blanks; text beyond the last place is
        // dropped.
        const char c = next < text.size() ? text[next++] : ' ';
        out.push_back(p.upper || t == '!' ? upperByte(c) : c);
    }
    return out;
}

std::string transformNumber(double n, const Picture& p) {
    if (p.tmpl.empty()) {
        std::string s = STR(n);
        // With no template, "@Z" blanks STR's text, at its full width, when it holds no nonzero
        // digit and no overflow star.
        if (p.zeroBlank && s.find_first_of("123456789*") == std::string::npos) {
            s.assign(s.size(), ' ');
        }
        return s;
    }
    const auto isPlace = [](char c) { return c == '9' || c == '#'; };
    const std::size_t point = p.tmpl.find('.');
    int dec = 0;
    if (point != std::string_view::npos) {
        // Places after the first '.' give the decimals and places before it the integer width:
        // "9,999.99" has 4 integer places and 2 decimals.
        for (std::size_t i = point + 1; i < p.tmpl.size(); ++i) dec += isPlace(p.tmpl[i]);
    }
    const std::size_t intEnd = point == std::string_view::npos ? p.tmpl.size() : point;
    int intPlaces = 0;
    for (std::size_t i = 0; i < intEnd; ++i) intPlaces += isPlace(p.tmpl[i]);

    std::string out(p.tmpl);
    const auto overflow = [&] {
        for (char& c : out) {
            if (isPlace(c)) c = '*';
        }
        return out;
    };
    if (!std::isfinite(n)) return overflow();
    const Decimal d = toDecimal(n, dec);
    const bool zero = d.integer == "0" && d.fraction.find_first_not_of('0') == std::string::npos;
    if (p.zeroBlank && zero) return std::string(out.size(), ' ');

    std::string intText = (d.negative ? "-" : "") + d.integer;
    if (static_cast<int>(intText.size()) > intPlaces && d.integer == "0" && dec > 0) {
        intText = d.negative ? "-" : "";  // "-.50" rather than overflow
    }
    if (static_cast<int>(intText.size()) > intPlaces) return overflow();

    // Integer places from the right; a separator shows only with a digit to its left.
    std::size_t left = intText.size();
    // Example: 1234.5 in "9,999.99" fills 4, 3 and 2, keeps the ',' because '1' is still left, and
    // gives "1,234.50". For 34.5 the comma has no digit to its left and turns blank: "   34.50".
    for (std::size_t i = intEnd; i-- > 0;) {
        char& c = out[i];
        if (isPlace(c)) {
            c = left > 0 ? intText[--left] : ' ';
        } else if (c == ',') {
            c = left > 0 && intText[left - 1] != '-' ? ',' : ' ';
        }
    }
    std::size_t next = 0;
    for (std::size_t i = intEnd + 1; i < out.size(); ++i) {
        // The fraction holds exactly dec digits, one for each place after the point.
        if (isPlace(out[i])) out[i] = d.fraction[next++];
    }
    return out;
}

}  // namespace

double ROUND(double n, int dec) {
    if (!std::isfinite(n)) return n;
    if (dec < 0) dec = 0;
    // The rounded decimal text is parsed back, so ROUND(2.345, 2) gives 2.35 even though the
    // stored binary value lies below 2.345. A negative dec counts as 0.
    return std::strtod(plainText(toDecimal(n, dec)).c_str(), nullptr);
}

std::optional<std::string> formatFixed(double n, int width, int dec) {
    if (!std::isfinite(n) || width < 1) return std::nullopt;
    if (dec < 0) dec = 0;
    std::string s = plainText(toDecimal(n, dec));
    // Example: 1234.5 with dec 2 needs "1234.50", 7 characters, so a width of 6 gives nullopt;
    // otherwise the text is right-aligned with leading blanks.
    if (static_cast<int>(s.size()) > width) return std::nullopt;
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string STR(double n, int width, int dec) {
    if (width < 1) {
        // With no width, a whole number gets no decimals and any other value gets
        // kDefaultDecimals. The width is the larger of kDefaultIntegerWidth and the signed integer
        // digits, plus room for the point and decimals.
        if (dec < 0) dec = std::isfinite(n) && n == std::trunc(n) ? 0 : kDefaultDecimals;
        if (!std::isfinite(n)) return std::string(kDefaultIntegerWidth, '*');
        const Decimal d = toDecimal(n, dec);
        const int intWidth = static_cast<int>(d.integer.size()) + (d.negative ? 1 : 0);
        width = std::max(kDefaultIntegerWidth, intWidth) + (dec > 0 ? dec + 1 : 0);
    } else if (dec < 0) {
        dec = 0;
    }
    if (auto s = formatFixed(n, width, dec)) return *s;
    // A value that does not fit fills the whole width with stars.
    return std::string(static_cast<std::size_t>(width), '*');
}

std::string TRANSFORM(const Value& v, std::string_view picture) {
    const Picture p = parsePicture(picture);
    switch (v.kind()) {
        case Kind::Nil:
            return {};
        case Kind::Logical:
            return v.logical() ? "T" : "F";
        case Kind::Number:
            return transformNumber(v.number(), p);
        case Kind::Text:
            return transformText(v.text(), p);
        case Kind::Date:
            return DTOC(v.date());
    }
    return {};
}

std::string DTOC(Date d) {
    // An empty date keeps the dd.mm.yyyy layout, with blanks for the digits.
    if (d.empty()) return "  .  .    ";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day(), d.month(), d.year());
    return buf;
}

std::string DTOS(Date d) {
    if (d.empty()) return std::string(8, ' ');
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
    return buf;
}

Date CTOD(std::string_view s) {
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    std::size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            // Exactly one non-digit must separate the parts. A missing part, or a part longer than
            // nine digits, gives the empty date.
            if (i >= s.size() || (s[i] >= '0' && s[i] <= '9')) return Date();
            ++i;  // the separator
        }
        while (i < s.size() && s[i] == ' ') ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits[k] < 9) {
            parts[k] = parts[k] * 10 + (s[i] - '0');
            ++digits[k];
            ++i;
        }
        if (digits[k] == 0) return Date();
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i != s.size()) return Date();
    int year = parts[2];
    // A year of one or two digits is counted from 1900: "1.2.95" gives 1 February 1995. A longer
    // year stands as written.
    if (digits[2] <= 2) year += 1900;
    if (!Date::isValidYmd(year, parts[1], parts[0])) return Date();
    return Date::fromYmd(year, parts[1], parts[0]);
}

Date BOM(Date d) { return d.empty() ? d : Date::fromYmd(d.year(), d.month(), 1); }

int MONTH(Date d) { return d.month(); }

bool EMPTY(const Value& v) {
    switch (v.kind()) {
        case Kind::Nil:
            return true;
        case Kind::Logical:
            return !v.logical();
        case Kind::Number:
            return v.number() == 0;
        case Kind::Text:
            // Text counts as empty when every byte is a space, tab, CR or LF; empty text counts as
            // empty too.
            for (const char c : v.text()) {
                if (!isBlank(c)) return false;
            }
            return true;
        case Kind::Date:
            return v.date().empty();
    }
    return true;
}

std::string PADR(std::string_view s, int n, char fill) {
    // A negative n gives empty text; longer text is cut to n bytes, and shorter text is padded
    // with fill.
    const std::size_t len = n < 0 ? 0 : static_cast<std::size_t>(n);
    std::string out(s.substr(0, len));
    out.resize(len, fill);
    return out;
}

std::string RTRIM(std::string_view s) {
    // Only spaces are trimmed here, unlike EMPTY, which also treats tabs and line ends as blank.
    const auto end = s.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1));
}

std::string TRIM(std::string_view s) { return RTRIM(s); }

std::string LTRIM(std::string_view s) {
    const auto start = s.find_first_not_of(' ');
    return std::string(start == std::string_view::npos ? std::string_view{} : s.substr(start));
}

std::string ALLTRIM(std::string_view s) { return LTRIM(RTRIM(s)); }

std::string STRTRAN(std::string_view s, std::string_view search, std::string_view replace) {
    if (search.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t at = 0;
    // The search resumes after each replacement, so inserted text is never scanned again:
    // STRTRAN("aaa", "aa", "a") gives "aa".
    for (auto hit = s.find(search); hit != std::string_view::npos; hit = s.find(search, at)) {
        out.append(s.substr(at, hit - at));
        out.append(replace);
        at = hit + search.size();
    }
    out.append(s.substr(at));
    return out;
}

std::string UPPER(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upperByte(c);
    return out;
}

}  // namespace plat
