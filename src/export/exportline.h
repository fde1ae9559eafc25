// The lines of the export file for the ZEM institute: EXPORTHEADER and EXPORTRECORD.
//
// Qt-free. The file is a heading line, an empty line and one fixed-width line per ZEMART record,
// each ended by CR LF, no end mark. A record line has 289 bytes in the Windows ANSI code page
// (CP1252), converted from the OEM texts the program holds; the heading line is plain ASCII.
//
//   columns  width  content
//   1-20     20     customer name (setting)               cut or padded with blanks on the right
//   21-23    3      branch number given by the caller     "
//   24-43    20     branch name given by the caller       "
//   44-47    4      company number (setting)              "
//   48-55    8      today as DDMMYYYY
//   56-57    2      EMONAT
//   58-70    13     AGRUP
//   71-76    6      LIFHNR                                number
//   77-96    20     LFNAME
//   97-109   13     blanks
//   110-122  13     ARTNR
//   123-135  13     RFLNUM
//   136-195  60     ARTBE
//   196-255  60     ARTTX
//   256-262  7      BEST x 100                            number
//   263-269  7      ANZAL x 100                           number
//   270-276  7      PREIS / ANZAL x 100, 0 when either is 0   number
//   277-285  9      PREIS x 100                           number
//   286-289  4      currency symbol (setting) trimmed on both sides, right-aligned
//
// A number column holds the value rounded to a whole number (half away from zero, as the table
// stores numbers), right-aligned with leading blanks and a minus sign before a negative value.
// A figure too wide for its column makes no line at all: a cut or starred figure would reach the
// institute as a wrong one, so the export refuses the whole file instead (EXPORTRECORD says which
// column). The company number likewise: cut to its 4 columns it would name another shop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vok {

inline constexpr std::size_t kExportLineWidth = 289;

// The part of every record line that does not come from the record. OEM texts.
struct ExportContext {
    std::string customer;    // settings::Text::CustomerName
    std::string branchNo;    // the caller's branch number
    std::string branchName;  // the caller's branch name
    std::string companyNo;   // settings::Text::CompanyNumber
    std::string currency;    // settings::Text::CurrencySymbol
    plat::Date today;
};

// The fields of one ZEMART record that the export writes. OEM texts as stored; the views must
// outlive the EXPORTRECORD call.
struct ExportFields {
    std::string_view emonat;
    std::string_view agrup;
    double lifhnr = 0;
    std::string_view lfname;
    std::string_view artnr;
    std::string_view rflnum;
    std::string_view artbe;
    std::string_view arttx;
    double best = 0;
    double anzal = 0;
    double preis = 0;
};

// A number column of the record line: its columns, what it holds (German, for the messages)
// and how its figure is taken from the record. The line holds the figure x scale.
struct ExportNumberColumn {
    int first;
    int last;
    const char* content;
    double scale;
    double (*figure)(const ExportFields& rec);
    int width() const { return last - first + 1; }
};

// Columns 44-47: the company number (settings::Text::CompanyNumber, 6 characters wide).
inline constexpr std::size_t kCompanyNumberWidth = 4;

// Why the export cannot carry this company number (German, UTF-8), "" when it can: more than
// kCompanyNumberWidth characters before its trailing blanks.
std::string companyNumberRefusal(std::string_view oemNumber);

// "ZEM2VOK  Auswertung vom  DD.MM.YYYY  bis  DD.MM.YYYY  HH:MM" without the line end; time is
// the current time as the runtime gives it ("HH:MM:SS"), of which the first five characters count.
std::string EXPORTHEADER(plat::Date data, plat::Date datb, std::string_view time);

// The first 55 columns (the context's texts and today's date), OEM; the same for every record.
std::string exportLinePrefix(const ExportContext& ctx);

// Appends one record line (kExportLineWidth bytes, ANSI, no line end) to out. prefix: from
// exportLinePrefix. Returns nullptr, or the first number column whose figure does not fit: out
// then holds an incomplete line that must not be written.
const ExportNumberColumn* EXPORTRECORD(std::string& out, std::string_view prefix,
                                       const ExportFields& rec, std::string_view currency);

// n rounded to a whole number, right-aligned in width; nothing when it does not fit (or is not a
// number at all).
std::optional<std::string> exportNumber(double n, int width);

}  // namespace vok
