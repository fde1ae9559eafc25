/*
 * Formats the two kinds of line in the export file. EXPORTRECORD copies the prebuilt prefix and
 * then appends the record's text fields, cut or padded to their widths, and its number columns. It
 * stops at the first number column whose scaled figure does not fit. Only a complete line is
 * mapped from OEM to ANSI, byte by byte, through a 256-entry table built once from the code-page
 * module.
 */
#include "export/exportline.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/codepage/codepage.h"
#include "platform/value/runtime.h"

namespace vok {

namespace {

// Cuts s to width or pads it with blanks on the right, so the output is always exactly width
// bytes: "AB" in 3 gives "AB ".
void appendPadded(std::string& out, std::string_view s, std::size_t width) {
    const std::size_t n = std::min(s.size(), width);
    out.append(s.substr(0, n));
    out.append(width - n, ' ');
}

// False, with nothing appended, when n does not fit width.
bool appendNumber(std::string& out, double n, int width) {
    // Fast path: away from a half the runtime's decimal rounding and the binary one agree, and
    // far below 2^53 the integer is exact. Anything else takes the runtime's own formatting.
    if (std::isfinite(n) && std::fabs(n) < 1e12) {
        const double whole = std::floor(n);
        // 2.4 is 0.1 away from the half and takes the fast path, rounding to 2. 2.5 sits on the
        // half and goes to the runtime formatter, so ties round as the runtime rounds them.
        if (std::fabs(n - whole - 0.5) > 1e-3) {
            const auto v = static_cast<long long>(std::round(n));
            char buf[24];
            const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
            const auto len = static_cast<std::size_t>(end - buf);
            // The minus sign counts toward the width: -12345 needs 6 places and fits in 6, while
            // 1234567 does not.
            if (len > static_cast<std::size_t>(width)) return false;
            out.append(static_cast<std::size_t>(width) - len, ' ');
            out.append(buf, len);
            return true;
        }
    }
    // formatFixed yields nothing when the value does not fit, which covers NaN, infinities and
    // huge values.
    const auto text = plat::formatFixed(n, width, 0);
    if (!text) return false;
    out.append(*text);
    return true;
}

// The currency symbol trimmed on both sides, right-aligned in 4 (a longer one keeps its first 4).
void appendCurrency(std::string& out, std::string_view currency) {
    // " EUR " becomes "EUR" and is written as " EUR". An empty symbol gives four blanks, so the
    // line keeps its 289 bytes.
    const std::string symbol = plat::ALLTRIM(currency).substr(0, 4);
    out.append(4 - symbol.size(), ' ');
    out.append(symbol);
}

// OEM -> ANSI byte for byte, as a table taken once from the code-page module.
const std::array<char, 256>& ansiOf() {
    // The static local is initialised on the first call only; every later line reuses the table.
    static const std::array<char, 256> table = [] {
        std::string all(256, '\0');
        for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<char>(b);
        const std::string ansi = plat::oemToAnsi(all);
        std::array<char, 256> t{};
        for (std::size_t b = 0; b < 256; ++b) t[b] = ansi[b];
        return t;
    }();
    return table;
}

std::string ddmmyyyy(plat::Date d) {
    // An empty date still takes its 8 columns, as blanks.
    if (d.empty()) return std::string(8, ' ');
    char buf[16];
    // Taking the year modulo 10000 keeps it at 4 digits, so the field stays 8 wide.
    std::snprintf(buf, sizeof buf, "%02d%02d%04d", d.day(), d.month(), d.year() % 10000);
    return buf;
}

// clang-format off
constexpr ExportNumberColumn kLifhnr{71, 76, "Lieferanten-Nummer", 1,
    [](const ExportFields& r) { return r.lifhnr; }};
// With scale 100, a Bestand of 12.34 is written as 1234, right-aligned in 7 columns (256-262).
constexpr ExportNumberColumn kBest{256, 262, "Bestand", 100,
    [](const ExportFields& r) { return r.best; }};
constexpr ExportNumberColumn kAnzal{263, 269, "Menge", 100,
    [](const ExportFields& r) { return r.anzal; }};
constexpr ExportNumberColumn kAverage{270, 276, "Durchschnittspreis", 100,
    [](const ExportFields& r) { return r.preis != 0 && r.anzal != 0 ? r.preis / r.anzal : 0.0; }};
constexpr ExportNumberColumn kPreis{277, 285, "Umsatz", 100,
    [](const ExportFields& r) { return r.preis; }};
// clang-format on

bool appendColumn(std::string& out, const ExportNumberColumn& c, const ExportFields& rec) {
    // The column width comes from first and last: 256-262 gives 7.
    return appendNumber(out, c.figure(rec) * c.scale, c.width());
}

}  // namespace

std::string companyNumberRefusal(std::string_view oemNumber) {
    const std::string number = plat::TRIM(oemNumber);
    // Only trailing blanks are cut. "12345" has 5 characters and is refused; "123  " has 3 and is
    // accepted.
    if (number.size() <= kCompanyNumberWidth) return {};
    return "Die ZEM Ges.-Nummer \"" + plat::oemToUtf8(number) + "\" hat " +
           std::to_string(number.size()) +
           " Zeichen; die Export-Datei hat für sie nur die Spalten 44-47 (" +
           std::to_string(kCompanyNumberWidth) + " Zeichen).";
}

std::optional<std::string> exportNumber(double n, int width) {
    std::string out;
    if (!appendNumber(out, n, width)) return std::nullopt;
    return out;
}

std::string EXPORTHEADER(plat::Date data, plat::Date datb, std::string_view time) {
    // Only HH:MM of the time is kept; a shorter time is padded to 5 characters.
    return "ZEM2VOK  Auswertung vom  " + plat::DTOC(data) + "  bis  " + plat::DTOC(datb) + "  " +
           plat::PADR(time.substr(0, 5), 5);
}

std::string exportLinePrefix(const ExportContext& ctx) {
    std::string out;
    // 55 = 20 + 3 + 20 + 4 + 8, the widths appended below.
    out.reserve(55);
    appendPadded(out, ctx.customer, 20);
    appendPadded(out, ctx.branchNo, 3);
    appendPadded(out, ctx.branchName, 20);
    appendPadded(out, ctx.companyNo, 4);
    out.append(ddmmyyyy(ctx.today));
    return out;
}

const ExportNumberColumn* EXPORTRECORD(std::string& out, std::string_view prefix,
                                       const ExportFields& rec, std::string_view currency) {
    // The start offset lets the ANSI mapping touch only this line when out already holds text.
    const std::size_t start = out.size();
    // Padding the prefix to 55 again keeps the columns right even if a caller passes a shorter
    // prefix.
    appendPadded(out, prefix, 55);
    appendPadded(out, rec.emonat, 2);
    appendPadded(out, rec.agrup, 13);
    if (!appendColumn(out, kLifhnr, rec)) return &kLifhnr;
    appendPadded(out, rec.lfname, 20);
    // Columns 97-109 are always blank.
    out.append(13, ' ');
    appendPadded(out, rec.artnr, 13);
    appendPadded(out, rec.rflnum, 13);
    appendPadded(out, rec.artbe, 60);
    appendPadded(out, rec.arttx, 60);
    // The columns are checked in line order, so the column returned is the leftmost one that
    // fails.
    for (const ExportNumberColumn* c : {&kBest, &kAnzal, &kAverage, &kPreis})
        if (!appendColumn(out, *c, rec)) return c;
    appendCurrency(out, currency);
    // One byte per byte, so the widths stay as they are.
    const std::array<char, 256>& ansi = ansiOf();
    // The mapping runs only after every column was appended, so a refused line is left unmapped.
    for (std::size_t i = start; i < out.size(); ++i)
        out[i] = ansi[static_cast<unsigned char>(out[i])];
    return nullptr;
}

}  // namespace vok
