#include "evaluation/linereader.h"

namespace vok {

using zem::Source;

int fieldNo(plat::table::WorkArea& a, std::string_view name) {
    const int n = a.fieldPos(name);
    if (n == 0) a.fieldGet(name);
    return n;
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
