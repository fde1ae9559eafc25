// The fields of one journal line, read typed from the current record's bytes of a work area
// (no values built, nothing allocated per line).
#pragma once

#include <string_view>

#include "evaluation/zemrules.h"
#include "platform/table/table.h"

namespace vok {

// One journal pass: which journal, in which work area, by which date field.
struct Pass {
    zem::Source source;
    int area;
    const char* dateField;
};

// A field's number in the area's table; a missing one goes through the engine's error and, when
// the user ignores it, reads as blank (number 0).
int fieldNo(plat::table::WorkArea& a, std::string_view name);

[[noreturn]] void damagedNumber(plat::table::WorkArea& a, int n);

// A numeric field of the current record (field number n; 0 reads 0). Bytes that hold no number
// (blank is 0) are damage: the figure cannot be known, so it goes through raiseError naming the
// table, the record and the field, and does not return.
inline double numberOf(plat::table::WorkArea& a, int n) {
    if (n == 0) return 0.0;
    if (const auto v = a.fieldNumberChecked(n)) [[likely]]
        return *v;
    damagedNumber(a, n);
}

class LineReader {
  public:
    LineReader(plat::table::WorkArea& a, const Pass& pass);
    bool deleted() const { return a_.deleted(); }
    // The date as DTOS text: blanks for the empty date (and for bytes that hold no valid date).
    std::string_view date() const { return date_ ? a_.fieldDtos(date_) : kBlankDate; }
    std::string_view artnr() const { return text(artnr_); }
    std::string_view grupp() const { return text(grupp_); }
    std::string_view artikel() const { return text(artikel_); }
    std::string_view rech() const { return text(rech_); }
    double preis() const { return number(preis_); }
    double steuer() const { return number(steuer_); }
    double rbte() const { return number(rbte_); }
    double anzal() const { return number(anzal_); }
    bool stink() const { return stink_ && a_.fieldLogical(stink_); }

  private:
    static constexpr std::string_view kBlankDate{"        ", 8};
    std::string_view text(int n) const { return n ? a_.fieldText(n) : std::string_view(); }
    double number(int n) const { return numberOf(a_, n); }

    plat::table::WorkArea& a_;
    int date_, artnr_, grupp_, artikel_, preis_, steuer_, stink_, anzal_;
    int rbte_ = 0, rech_ = 0;
};

}  // namespace vok
