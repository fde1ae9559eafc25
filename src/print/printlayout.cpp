/*
 * Works out the print's geometry and texts from a width function that measures strings in the
 * printer's font. printColumnSpans places each column against fixed x positions, widening the two
 * right-aligned columns to their heading or their widest possible figure and keeping a gap between
 * neighbours. fitText and fitFigure then shorten texts to those spans. The remaining functions
 * build the texts of the dialog and the page, and read the font setting.
 */
#include "print/printlayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/strnull.h"
#include "platform/value/runtime.h"

namespace vok {

namespace {

// The widest of the ten digits, so that any figure of n digits needs at most n of it.
char widestDigit(const TextWidth& width) {
    char widest = '0';
    for (char d = '1'; d <= '9'; ++d)
        if (width(std::string(1, d)) > width(std::string(1, widest))) widest = d;
    return widest;
}

}  // namespace

// The gap between columns is a blank's width, but at least 10 units.
int printGap(const TextWidth& width) { return std::max(10, width(" ")); }

std::array<PrintSpan, 5> printColumnSpans(const TextWidth& width) {
    const int gap = printGap(width);
    const std::string digit(1, widestDigit(width));
    std::string quantity, date;
    // Ten of the widest digit measure at least as wide as any figure of STR(n, 10).
    for (int i = 0; i < 10; ++i) quantity += digit;  // Str() of the 10 places of ANZAL
    for (const char c : std::string_view("99.99.9999")) date += c == '.' ? std::string(".") : digit;
    const PrintColumn& group = kPrintColumns[0];
    const PrintColumn& article = kPrintColumns[1];
    const PrintColumn& text = kPrintColumns[2];
    const PrintColumn& amount = kPrintColumns[3];
    const PrintColumn& sold = kPrintColumns[4];
    const int amountWidth = std::max(width(amount.heading), width(quantity));
    const int soldWidth = std::max(width(sold.heading), width(date));
    std::array<PrintSpan, 5> spans;
    // The right-aligned columns grow leftwards from their x to fit heading or figure, but never
    // closer than a gap to the previous column's x. The text column then ends one gap before the
    // quantity column starts.
    spans[4] = {std::max(amount.x + gap, sold.x - soldWidth), sold.x};
    spans[3] = {std::max(text.x + gap, amount.x - amountWidth), amount.x};
    spans[2] = {text.x, spans[3].left - gap};
    spans[1] = {article.x, text.x - gap};
    spans[0] = {group.x, article.x - gap};
    return spans;
}

std::string fitText(std::string_view ansi, int room, const TextWidth& width) {
    if (room <= 0) return {};
    if (width(ansi) <= room) return std::string(ansi);
    // The longest beginning that fits: widths grow with the length.
    std::size_t fits = 0, over = ansi.size();
    while (over - fits > 1) {
        const std::size_t mid = (fits + over) / 2;
        if (width(ansi.substr(0, mid)) <= room) {
            fits = mid;
        } else {
            over = mid;
        }
    }
    return std::string(ansi.substr(0, fits));
}

std::string fitFigure(std::string_view ansi, int room, const TextWidth& width) {
    // The blanks that STR puts in front for right alignment are dropped before measuring.
    const std::size_t first = ansi.find_first_not_of(' ');
    const std::string_view figure = first == std::string_view::npos ? "" : ansi.substr(first);
    if (room > 0 && width(figure) <= room) return std::string(figure);
    const int mark = width("#");
    if (room <= 0 || mark <= 0) return {};
    // room / mark is an upper guess; the loop shrinks it while the run of marks measures wider,
    // because a run need not be a multiple of one mark's width.
    std::size_t marks = static_cast<std::size_t>(room / mark);
    while (marks > 0 && width(std::string(marks, '#')) > room) --marks;
    return std::string(marks, '#');
}

std::string pageCountText(std::uint32_t records) {
    if (records == 0) return "keine Daten!";
    if (records <= kRowsPerPage) return "1 Seite";
    // Pages are rounded up: one record more than a page holds gives 2 Seiten.
    const std::uint32_t pages = (records + kRowsPerPage - 1) / kRowsPerPage;
    return std::to_string(pages) + " Seiten";
}

std::string printerEntry(int position, std::string_view name) {
    return STRNULL(position, 2) + ".  " + std::string(name);
}

std::string printerOfEntry(std::string_view entry) {
    // The name starts after the five-byte prefix; a shorter entry gives an empty name.
    return entry.size() > 5 ? std::string(entry.substr(5)) : std::string();
}

plat::print::Font printFont(std::string_view prfont) {
    const std::string s = plat::ALLTRIM(prfont);
    plat::print::Font f;
    f.nominalPointSize = 8;
    // Reads a setting such as "11.Helv Fett": the number before the first dot is the size (11),
    // and the text after the last dot is the family ("Helv Fett"). A missing family keeps the
    // Font's own. A size that atof reads as 0 or less keeps 8 points.
    const auto firstDot = s.find('.');
    const auto lastDot = s.rfind('.');
    const std::string family =
        plat::ALLTRIM(lastDot == std::string::npos ? s : s.substr(lastDot + 1));
    if (!family.empty()) f.familyName = family;
    if (firstDot != std::string::npos) {
        const double size = std::atof(s.substr(0, firstDot).c_str());
        if (size > 0) f.nominalPointSize = size;
    }
    return f;
}

std::string periodLine(const plat::Date& from, const plat::Date& to) {
    return "VOK->ZEM Auswertung vom  " + plat::DTOC(from) + "  bis  " + plat::DTOC(to);
}

// STR right-aligns the page in 3 bytes, so page 7 gives "Blatt  7".
std::string sheetText(int page) { return "Blatt" + plat::STR(page, 3); }

std::string printingText(int page) {
    return "Auswertung Blatt " + std::to_string(page) + " wird gedruckt !";
}

}  // namespace vok
