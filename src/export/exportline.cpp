#include "export/exportline.h"

#include <cstdio>

#include "platform/codepage/codepage.h"
#include "platform/value/runtime.h"

namespace vok {

namespace {

void appendPadded(std::string& out, std::string_view s, std::size_t width) {
    const std::size_t n = std::min(s.size(), width);
    out.append(s.substr(0, n));
    out.append(width - n, ' ');
}

void appendNumber(std::string& out, double n, int width) {
    if (const auto text = plat::formatFixed(n, width, 0)) {
        out.append(*text);
    } else {
        out.append(static_cast<std::size_t>(width), '*');
    }
}

// The currency symbol trimmed on both sides, right-aligned in 4 (a longer one keeps its first 4).
void appendCurrency(std::string& out, std::string_view currency) {
    const std::string symbol = plat::ALLTRIM(currency).substr(0, 4);
    out.append(4 - symbol.size(), ' ');
    out.append(symbol);
}

std::string ddmmyyyy(plat::Date d) {
    if (d.empty()) return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d", d.day(), d.month(), d.year() % 10000);
    return buf;
}

}  // namespace

std::string exportNumber(double n, int width) {
    std::string out;
    appendNumber(out, n, width);
    return out;
}

std::string EXPORTHEADER(plat::Date data, plat::Date datb, std::string_view time) {
    return "ZEM2VOK  Auswertung vom  " + plat::DTOC(data) + "  bis  " + plat::DTOC(datb) + "  " +
           plat::PADR(time.substr(0, 5), 5);
}

std::string exportLinePrefix(const ExportContext& ctx) {
    std::string out;
    out.reserve(55);
    appendPadded(out, ctx.customer, 20);
    appendPadded(out, ctx.branchNo, 3);
    appendPadded(out, ctx.branchName, 20);
    appendPadded(out, ctx.companyNo, 4);
    out.append(ddmmyyyy(ctx.today));
    return out;
}

void EXPORTRECORD(std::string& out, std::string_view prefix, const ExportFields& rec,
                  std::string_view currency) {
    const std::size_t start = out.size();
    appendPadded(out, prefix, 55);
    appendPadded(out, rec.emonat, 2);
    appendPadded(out, rec.agrup, 13);
    appendNumber(out, rec.lifhnr, 6);
    appendPadded(out, rec.lfname, 20);
    out.append(13, ' ');
    appendPadded(out, rec.artnr, 13);
    appendPadded(out, rec.rflnum, 13);
    appendPadded(out, rec.artbe, 60);
    appendPadded(out, rec.arttx, 60);
    appendNumber(out, rec.best * 100, 7);
    appendNumber(out, rec.anzal * 100, 7);
    appendNumber(out, rec.preis != 0 && rec.anzal != 0 ? rec.preis / rec.anzal * 100 : 0.0, 7);
    appendNumber(out, rec.preis * 100, 9);
    appendCurrency(out, currency);
    // One byte per byte, so the widths stay as they are.
    const std::string ansi = plat::oemToAnsi(std::string_view(out).substr(start));
    out.replace(start, std::string::npos, ansi);
}

}  // namespace vok
