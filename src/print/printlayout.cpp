#include "print/printlayout.h"

#include <cmath>
#include <cstdlib>

#include "common/strnull.h"
#include "platform/value/runtime.h"

namespace vok {

std::string pageCountText(std::uint32_t records) {
    if (records == 0) return "keine Daten!";
    if (records <= kRowsPerPage) return "1 Seite";
    const std::uint32_t pages = (records + kRowsPerPage - 1) / kRowsPerPage;
    return std::to_string(pages) + " Seiten";
}

std::string printerEntry(int position, std::string_view name) {
    return STRNULL(position, 2) + ".  " + std::string(name);
}

std::string printerOfEntry(std::string_view entry) {
    return entry.size() > 5 ? std::string(entry.substr(5)) : std::string();
}

plat::print::Font printFont(std::string_view prfont) {
    const std::string s = plat::ALLTRIM(prfont);
    plat::print::Font f;
    f.nominalPointSize = 8;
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

std::string sheetText(int page) { return "Blatt" + plat::STR(page, 3); }

std::string printingText(int page) {
    return "Auswertung Blatt " + std::to_string(page) + " wird gedruckt !";
}

}  // namespace vok
