// codepage: the OEM (CP850) and ANSI (CP1252) code pages.
//
// Stands in for the code-page conversions of the original platform: the program holds its texts as
// OEM bytes; the GUI and host file names take Unicode (UTF-8), the export file and right-aligned
// print take ANSI.
// Contract:
//  - OEM <-> Unicode is exact for all 256 bytes. The bytes 0x00-0x1F and 0x7F are the control
//    characters U+0000-U+001F and U+007F (not the DOS screen glyphs), as in every text file.
//  - OEM -> ANSI keeps one byte per byte, so fixed widths stay fixed. Every character that CP1252
//    holds maps to it (all of Latin-1 does, and 0x9F f-hook to 0x83); the rest takes a best fit:
//    box-drawing lines to '-' and '|', corners and junctions to '+', shades and blocks to '#',
//    dotless i to 'i', double low line to '_'.
//  - ANSI -> OEM likewise: typographic quotes, dashes, the ellipsis and the like to their ASCII
//    look-alike, letters with a caron or ligature to the base letter, the Euro sign to 'E', the
//    five undefined bytes to '?'. Bytes that both pages hold round-trip.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

char32_t oemToUnicode(unsigned char c);
// The OEM byte for a code point, or -1 when CP850 has none.
int unicodeToOem(char32_t u);

char32_t ansiToUnicode(unsigned char c);  // the undefined bytes give U+FFFD
// The CP1252 byte for a code point, or -1 when CP1252 has none.
int unicodeToAnsi(char32_t u);

std::string oemToUtf8(std::string_view oem);
// Each code point without an OEM byte, and each malformed UTF-8 sequence, becomes replacement.
std::string utf8ToOem(std::string_view utf8, char replacement = '?');

// The UTF-8 text in lines of at most width characters (code points), broken after the last
// breakAfter in the second half of a line where there is one, else where the line is full; line
// breaks already in the text start a new line. For a long path in a message box, which wraps only
// at blanks.
std::string wrapUtf8(std::string_view utf8, std::size_t width, char breakAfter);

std::string oemToAnsi(std::string_view oem);
std::string ansiToOem(std::string_view ansi);

}  // namespace plat
