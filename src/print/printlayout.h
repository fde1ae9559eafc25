// The printed evaluation's layout and the printer choice's texts, apart from any window or device.
//
// Positions are the print's units: 0.1 mm from the bottom-left corner of the page, y upwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/print/print.h"
#include "platform/value/value.h"

namespace vok {

inline constexpr int kRowsPerPage = 62;

// Page geometry.
inline constexpr int kPrintLeft = 100;
inline constexpr int kPrintRight = 1900;
inline constexpr int kPrintTop = 2800;                   // customer name
inline constexpr int kPrintPeriodY = kPrintTop - 60;     // period and sheet number
inline constexpr int kPrintRuleY = kPrintTop - 90;       // rule under the header
inline constexpr int kPrintHeadingsY = kPrintTop - 140;  // column headings
inline constexpr int kPrintFirstRowY = kPrintTop - 200;  // first row
inline constexpr int kPrintRowPitch = 40;
inline constexpr int kPrintLastRowLimit = 180;  // a row drawn below it fills the page

// The five columns: x is the left edge of left-aligned texts, the right edge of the others.
struct PrintColumn {
    int x;
    bool right;
    const char* heading;
};
inline constexpr PrintColumn kPrintColumns[5] = {{100, false, "Warengruppe"},
                                                 {370, false, "Artikelnummer"},
                                                 {610, false, "Artikelbezeichnung"},
                                                 {1500, true, "Menge"},
                                                 {1900, true, "letzter Verkauf"}};

// Where each column's texts may go in the print font: the left columns from their x to a gap before
// the next column, the two right-aligned figures back from their x as far as their widest text
// (heading or value) needs, the article text in what is left between. Spans never overlap; one
// may be empty (right < left) when the font leaves it no room.
struct PrintSpan {
    int left = 0;
    int right = 0;
    int room() const { return right > left ? right - left : 0; }
};
// The width of an ANSI text in the print font, in the print's units (the printer's own metrics).
using TextWidth = std::function<int(std::string_view ansi)>;
std::array<PrintSpan, 5> printColumnSpans(const TextWidth& width);
// The distance kept between two texts side by side: a blank of the font, at least 1 mm.
int printGap(const TextWidth& width);

// A text cut to its longest beginning that fits into room ("" when not even one character does).
std::string fitText(std::string_view ansi, int room, const TextWidth& width);
// A figure without its leading blanks when it fits into room; otherwise "#" marks filling the
// room, as a figure cut short would be a wrong one.
std::string fitFigure(std::string_view ansi, int room, const TextWidth& width);

// The printer choice's page count for the table's record count: "keine Daten!", "1 Seite",
// "2 Seiten", ...
std::string pageCountText(std::uint32_t records);

// A printer list entry: the position as two digits, ".  ", the name, so the name always starts at
// the sixth character ("01.  Laser"); and the name back from an entry.
std::string printerEntry(int position, std::string_view name);
std::string printerOfEntry(std::string_view entry);

// The print font of the settings ("8.Arial"): the family is the last part after a
// point (a name with blanks taken whole), the size the number before the first point. No usable
// size gives 8 points, no family Arial.
plat::print::Font printFont(std::string_view prfont);

// "VOK->ZEM Auswertung vom  01.11.2026  bis  30.11.2026"
std::string periodLine(const plat::Date& from, const plat::Date& to);
// "Blatt  1": the sheet number right-aligned in three characters.
std::string sheetText(int page);
// The status window's text while a page is printed.
std::string printingText(int page);

}  // namespace vok
