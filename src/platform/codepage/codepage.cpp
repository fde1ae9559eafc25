/*
 * Converts text between the CP850 (OEM) and CP1252 (ANSI) code pages and UTF-8. In both pages,
 * bytes 0x00-0x7F are the code points of the same value. Two tables give the Unicode of OEM bytes
 * 0x80-0xFF and of ANSI bytes 0x80-0x9F, and the reverse lookups search them linearly. The
 * byte-to-byte OEM and ANSI conversions go through Unicode once per byte value into two 256-entry
 * tables, built on first use, and use the best-fit functions where the other page has no byte.
 * UTF-8 is validated only in utf8ToOem; wrapUtf8 just splits it into code points.
 */
#include "platform/codepage/codepage.h"

#include <array>
#include <vector>

namespace plat {
namespace {

// CP850 0x80-0xFF.
constexpr char16_t kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// CP1252 0x80-0x9F; U+FFFD marks the five undefined bytes.
constexpr char16_t kAnsiC1[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,  // 88
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,  // 98
};

// The look-alike of a character that CP1252 lacks (only CP850's extra characters reach here).
char ansiBestFit(char32_t u) {
    // The line cases must come before the range tests, because U+2500-U+2551 lie inside the range
    // that gives '+'.
    switch (u) {
        case 0x2500:
        case 0x2550:
            return '-';
        case 0x2502:
        case 0x2551:
            return '|';
        case 0x0131:
            return 'i';
        case 0x2017:
            return '_';
        default:
            break;
    }
    if (u >= 0x2500 && u < 0x2580) return '+';
    if (u >= 0x2580 && u <= 0x25A0) return '#';
    return '?';
}

// The look-alike of a character that CP850 lacks (only CP1252's extra characters reach here).
unsigned char oemBestFit(char32_t u) {
    // Returns unsigned char because one look-alike, for U+2022, is an OEM byte above 0x7F; the
    // other cases are ASCII, and any code point not listed, U+FFFD included, gives '?'.
    switch (u) {
        case 0x20AC:
            return 'E';
        case 0x201A:
            return ',';
        case 0x201E:
        case 0x201C:
        case 0x201D:
            return '"';
        case 0x2026:
            return '.';
        case 0x2020:
        case 0x2021:
            return '+';
        case 0x02C6:
            return '^';
        case 0x2030:
            return '%';
        case 0x0160:
            return 'S';
        case 0x2039:
            return '<';
        case 0x0152:
            return 'O';
        case 0x017D:
            return 'Z';
        case 0x2018:
        case 0x2019:
            return '\'';
        case 0x2022:
            return 0xFA;  // bullet -> middle dot
        case 0x2013:
        case 0x2014:
            return '-';
        case 0x02DC:
            return '~';
        case 0x2122:
            return 'T';
        case 0x0161:
            return 's';
        case 0x203A:
            return '>';
        case 0x0153:
            return 'o';
        case 0x017E:
            return 'z';
        case 0x0178:
            return 'Y';
        default:
            return '?';
    }
}

// The two byte-for-byte maps, indexed by the source byte and holding the target byte.
struct Tables {
    std::array<unsigned char, 256> oemToAnsi{};
    std::array<unsigned char, 256> ansiToOem{};
};

const Tables& tables() {
    // A function-local static, so the tables are built once on the first call, even when threads
    // race; later calls only read them.
    static const Tables t = [] {
        Tables t;
        for (int b = 0; b < 256; ++b) {
            // A result of -1 sends the OEM code point to ansiBestFit; bytes below 0x80 map to
            // themselves because both lookups pass them through.
            const int a = unicodeToAnsi(oemToUnicode(static_cast<unsigned char>(b)));
            t.oemToAnsi[static_cast<std::size_t>(b)] =
                a >= 0 ? static_cast<unsigned char>(a)
                       : static_cast<unsigned char>(
                             ansiBestFit(oemToUnicode(static_cast<unsigned char>(b))));
            // An undefined ANSI byte decodes to U+FFFD, which oemBestFit turns into '?' when
            // unicodeToOem finds no byte for it.
            const char32_t u = ansiToUnicode(static_cast<unsigned char>(b));
            const int o = unicodeToOem(u);
            t.ansiToOem[static_cast<std::size_t>(b)] =
                o >= 0 ? static_cast<unsigned char>(o) : oemBestFit(u);
        }
        return t;
    }();
    return t;
}

// Picks 1 to 4 bytes by the code point's size. Example: 0x2500 is below 0x10000, so three bytes:
// 0xE0|(0x2500>>12)=0xE2, 0x80|((0x2500>>6)&0x3F)=0x94, then 0x80|0=0x80.
void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (u >> 18)));
        out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

}  // namespace

// Higher bytes index kOemHigh at c-0x80, so 0x80 reads entry 0.
char32_t oemToUnicode(unsigned char c) { return c < 0x80 ? c : kOemHigh[c - 0x80]; }

int unicodeToOem(char32_t u) {
    if (u < 0x80) return static_cast<int>(u);
    // Linear search; the first match gives 0x80 plus its index.
    for (int i = 0; i < 128; ++i) {
        if (kOemHigh[i] == u) return 0x80 + i;
    }
    return -1;
}

char32_t ansiToUnicode(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kAnsiC1[c - 0x80] : static_cast<char32_t>(c);
}

int unicodeToAnsi(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
    // U+FFFD marks the undefined bytes in kAnsiC1, so without this test the search would return
    // the first marker's byte.
    if (u == 0xFFFD) return -1;
    for (int i = 0; i < 32; ++i) {
        if (kAnsiC1[i] == u) return 0x80 + i;
    }
    return -1;
}

std::string oemToUtf8(std::string_view oem) {
    std::string out;
    // Only a size hint; the string grows when high bytes need three UTF-8 bytes.
    out.reserve(oem.size() * 2);
    for (const char c : oem) appendUtf8(out, oemToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToOem(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    const std::size_t n = utf8.size();
    // Each pass takes one ASCII byte or one UTF-8 unit, valid or not, and appends exactly one
    // output byte.
    while (i < n) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        int extra = 0;
        char32_t u = 0;
        char32_t min = 0;
        // Leads 0x80-0xC1 and 0xF5-0xFF match no branch: extra stays 0, ok is false, and the lone
        // byte becomes one replacement.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, u = lead & 0x1F, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, u = lead & 0x0F, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, u = lead & 0x07, min = 0x10000;
        }
        // Take as many continuation bytes as are there; a sequence broken off early is one
        // malformed unit, and the byte that broke it starts the next.
        std::size_t j = i + 1;
        int got = 0;
        while (got < extra && j < n && (static_cast<unsigned char>(utf8[j]) & 0xC0) == 0x80) {
            u = (u << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
            ++j;
            ++got;
        }
        // min rejects overlong forms: E0 80 80 builds u=0, which is below 0x800. Example of a
        // valid unit: C3 A9 gives (0x03<<6)|0x29 = 0xE9, which is at least 0x80, so it passes.
        const bool ok =
            extra > 0 && got == extra && u >= min && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
        // i skips every continuation byte taken, even for a rejected unit, so a broken sequence
        // yields one replacement rather than one per byte.
        i = j;
        const int o = ok ? unicodeToOem(u) : -1;
        out.push_back(o >= 0 ? static_cast<char>(o) : replacement);
    }
    return out;
}

std::string oemToAnsi(std::string_view oem) {
    const auto& t = tables().oemToAnsi;
    // One output byte per input byte, so lengths and fixed column widths are kept.
    std::string out(oem.size(), '\0');
    for (std::size_t i = 0; i < oem.size(); ++i) {
        out[i] = static_cast<char>(t[static_cast<unsigned char>(oem[i])]);
    }
    return out;
}

std::string ansiToOem(std::string_view ansi) {
    const auto& t = tables().ansiToOem;
    std::string out(ansi.size(), '\0');
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        out[i] = static_cast<char>(t[static_cast<unsigned char>(ansi[i])]);
    }
    return out;
}

std::string wrapUtf8(std::string_view utf8, std::size_t width, char breakAfter) {
    // Width 0 returns the text unwrapped.
    if (width == 0) return std::string(utf8);
    std::string out;
    std::vector<std::string_view> line;  // one code point each
    auto flush = [&](std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) out += line[k];
        line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(n));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        // A unit is a byte plus the continuation bytes after it, unvalidated.
        std::size_t len = 1;
        while (i + len < utf8.size() && (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80)
            ++len;
        const std::string_view one = utf8.substr(i, len);
        i += len;
        // A newline writes out the line as it is, with no break search.
        if (one == "\n") {
            flush(line.size());
            out += '\n';
            continue;
        }
        line.push_back(one);
        // A break is chosen only once the line holds width+1 code points.
        if (line.size() <= width) continue;
        std::size_t cut = width;
        // Checks positions width down to width/2+1 and cuts just after breakAfter. Example: width
        // 4, '/' and "ab/cdef": at "ab/cd", k=4 sees 'c' and k=3 sees '/', so the result is
        // "ab/\ncdef".
        for (std::size_t k = width; k > width / 2; --k) {
            if (line[k - 1].size() == 1 && line[k - 1][0] == breakAfter) {
                cut = k;
                break;
            }
        }
        // The code points after the cut stay in line; since cut exceeds width/2, at most
        // width-width/2 carry over.
        flush(cut);
        out += '\n';
    }
    // Writes out the last, unfinished line.
    flush(line.size());
    return out;
}

}  // namespace plat
