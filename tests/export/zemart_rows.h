// ZEMART filled from a table of rows, and the export file those rows must give, computed here
// from the rows column by column (never by the export code itself). Texts are OEM bytes.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "evaltable/artcreate.h"
#include "platform/table/table.h"
#include "platform/value/value.h"

namespace testsupport {

struct ZemRow {
    std::string emonat, agrup, lfname, artnr, rflnum, artbe, arttx;
    double best, anzal, preis;
};

struct ZemContext {
    std::string customer, branchNo, branchName, companyNo, currency;
};

// CP850 -> CP1252 through the C library's converter.
inline std::string oemToAnsiOracle(const std::string& oem) {
    iconv_t cd = ::iconv_open("CP1252", "CP850");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no iconv CP850 -> CP1252";
        return oem;
    }
    std::string in = oem;
    std::string out(in.size() * 2 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = in.size(), ol = out.size();
    if (::iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
        ADD_FAILURE() << "iconv failed";
    }
    ::iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// Puts text into line at the 1-based columns first..last, cut or padded with blanks.
inline void putColumns(std::string& line, int first, int last, const std::string& text) {
    const auto width = static_cast<std::size_t>(last - first + 1);
    std::string cell = text.substr(0, std::min(width, text.size()));
    cell.resize(width, ' ');
    line.replace(static_cast<std::size_t>(first - 1), width, cell);
}

// A whole number right-aligned in its columns; "*" in every column when it does not fit.
inline void putNumber(std::string& line, int first, int last, double value) {
    const auto width = static_cast<std::size_t>(last - first + 1);
    std::string digits = std::to_string(std::llround(value));
    if (digits == "-0") digits = "0";
    if (digits.size() > width) digits = std::string(width, '*');
    putColumns(line, first, last, std::string(width - digits.size(), ' ') + digits);
}

inline std::string ddmmyyyy(plat::Date d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d", d.day(), d.month(), d.year());
    return buf;
}

inline std::string dmy(plat::Date d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day(), d.month(), d.year());
    return buf;
}

inline std::string trimBoth(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

inline std::string expectedLine(const ZemRow& r, const ZemContext& c, plat::Date today) {
    std::string line(289, '#');
    putColumns(line, 1, 20, c.customer);
    putColumns(line, 21, 23, c.branchNo);
    putColumns(line, 24, 43, c.branchName);
    putColumns(line, 44, 47, c.companyNo);
    putColumns(line, 48, 55, ddmmyyyy(today));
    putColumns(line, 56, 57, r.emonat);
    putColumns(line, 58, 70, r.agrup);
    putNumber(line, 71, 76, 0);
    putColumns(line, 77, 96, r.lfname);
    putColumns(line, 97, 109, "");
    putColumns(line, 110, 122, r.artnr);
    putColumns(line, 123, 135, r.rflnum);
    putColumns(line, 136, 195, r.artbe);
    putColumns(line, 196, 255, r.arttx);
    putNumber(line, 256, 262, r.best * 100);
    putNumber(line, 263, 269, r.anzal * 100);
    putNumber(line, 270, 276, r.preis != 0 && r.anzal != 0 ? r.preis / r.anzal * 100 : 0);
    putNumber(line, 277, 285, r.preis * 100);
    const std::string symbol = trimBoth(c.currency);
    putColumns(line, 286, 289,
               std::string(4 - std::min<std::size_t>(4, symbol.size()), ' ') + symbol.substr(0, 4));
    return oemToAnsiOracle(line);
}

// The whole file the rows must give (the rows in ARTNR order, as the table's index keeps them).
inline std::string expectedFile(std::vector<ZemRow> rows, const ZemContext& c, plat::Date today,
                                plat::Date from, plat::Date to, const std::string& hhmm) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ZemRow& a, const ZemRow& b) { return a.artnr < b.artnr; });
    std::string file =
        "ZEM2VOK  Auswertung vom  " + dmy(from) + "  bis  " + dmy(to) + "  " + hhmm + "\r\n\r\n";
    for (const ZemRow& r : rows) file += expectedLine(r, c, today) + "\r\n";
    return file;
}

// ZEMART of the DOS folder dpfad (ending "\") opened in area 15 and filled with the rows; the
// period from..to in every record. Leaves it open and selected on its first record.
inline void fillZemart(const std::string& dpfad, const std::vector<ZemRow>& rows, plat::Date from,
                       plat::Date to) {
    namespace tbl = plat::table;
    vok::openEvaluationTable(dpfad, vok::ZemartOpener::Tables);
    tbl::DBZAP();
    for (const ZemRow& r : rows) {
        tbl::DBAPPEND();
        tbl::FIELDPUT("EMONAT", plat::Value(r.emonat));
        tbl::FIELDPUT("AGRUP", plat::Value(r.agrup));
        tbl::FIELDPUT("LFNAME", plat::Value(r.lfname));
        tbl::FIELDPUT("ARTNR", plat::Value(r.artnr));
        tbl::FIELDPUT("RFLNUM", plat::Value(r.rflnum));
        tbl::FIELDPUT("LFARTN", plat::Value(r.rflnum));
        tbl::FIELDPUT("ARTBE", plat::Value(r.artbe));
        tbl::FIELDPUT("ARTTX", plat::Value(r.arttx));
        tbl::FIELDPUT("BEST", plat::Value(r.best));
        tbl::FIELDPUT("ANZAL", plat::Value(r.anzal));
        tbl::FIELDPUT("PREIS", plat::Value(r.preis));
        tbl::FIELDPUT("EKPRE", plat::Value(r.preis / 1.19));
        tbl::FIELDPUT("DATA", plat::Value(from));
        tbl::FIELDPUT("DATB", plat::Value(to));
    }
    tbl::DBCOMMIT();
    tbl::DBGOTOP();
}

// The rows that cover the export's edge cases: umlauts, negative and zero values, ANZAL 0,
// 3 x 10.00, full-width and short texts.
inline std::vector<ZemRow> edgeRows() {
    return {
        // Umlauts in every text column (K\x84se = Käse, Gr\x94\xe1e = Größe, \x8e\x99\x9a = ÄÖÜ).
        {" 5", "1200", "M\x81ller & S\x94hne", "4001234567890", "LF-77", "K\x84se mild",
         "Gr\x94\xe1"
         "e \x8e\x99\x9a",
         12.5, 3, 10.00},
        // Returns: negative quantity and turnover.
        {" 5", "1200", "Lieferant", "4001234567891", "",
         "R\x81"
         "ckgabe",
         "", -1.25, -2, -5.98},
        // Nothing sold, nothing in stock.
        {" 5", "13", "", "4001234567892", "", "Null", "", 0, 0, 0},
        // Turnover without quantity: no average price.
        {" 5", "13", "", "4001234567893", "", "ohne Menge", "", 4, 0, 12.50},
        // Full-width texts.
        {"12", "1234567890123", "ABCDEFGHIJKLMNOPQRST", "- FOTOARB.I", "1234567890123",
         std::string(60, 'x'), std::string(60, 'y'), 99999.99, 99999, 9999999.99},
    };
}

}  // namespace testsupport
