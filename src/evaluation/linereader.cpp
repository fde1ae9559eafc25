/*
 * Resolves field numbers once per journal pass, so that LineReader's accessors read the current
 * record by number. A numeric field whose bytes hold no number is reported as a fatal corruption
 * error that names the file, the record and the field.
 */
#include "evaluation/linereader.h"

#include <string>

#include "common/dospath.h"
#include "platform/error/error.h"

namespace vok {

using zem::Source;

int fieldNo(plat::table::WorkArea& a, std::string_view name) {
    const int n = a.fieldPos(name);
    // Position 0 means the field is missing. Reading it by name raises the engine's error, and
    // when the user ignores that error, n stays 0 and the accessors read it as blank or 0.
    if (n == 0) a.fieldGet(name);
    return n;
}

void damagedNumber(plat::table::WorkArea& a, int n) {
    // Field numbers start at 1, so field n is at index n-1 of fields().
    const plat::table::FieldInfo& f = a.table().fields()[static_cast<std::size_t>(n - 1)];
    std::string shown(a.table().buffer() + f.offset, static_cast<std::size_t>(f.width));
    for (char& c : shown)
        if (c < ' ' || c > '~') c = '?';
    plat::ErrorInfo info;
    info.subsystem = "DBFNTX";
    info.genCode = plat::gencode::kCorrupt;
    info.description = "Datei  [ " + dosFile(a.table().path()) + " ]  Satz " +
                       std::to_string(a.recno()) + ", Feld " + f.name + ": \"" + shown +
                       "\" ist keine Zahl";
    info.filename = a.table().path().string();
    info.operation = "ZEMJOB";
    plat::raiseFatal(info);  // no handler may let it pass
}

LineReader::LineReader(plat::table::WorkArea& a, const Pass& pass) : a_(a) {
    date_ = fieldNo(a, pass.dateField);
    artnr_ = fieldNo(a, "ARTNR");
    grupp_ = fieldNo(a, "GRUPP");
    artikel_ = fieldNo(a, "ARTIKEL");
    preis_ = fieldNo(a, "PREIS");
    steuer_ = fieldNo(a, "STEUER");
    stink_ = fieldNo(a, "STINK");
    anzal_ = fieldNo(a, "ANZAL");
    if (pass.source == Source::Invoices || pass.source == Source::DeliveryNotes)
        rbte_ = fieldNo(a, "RBTE");
    if (pass.source == Source::DeliveryNotes) rech_ = fieldNo(a, "RECH");
}

}  // namespace vok
