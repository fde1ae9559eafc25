#include "evaluation/zemrules.h"

namespace vok::zem {

std::string_view rtrim(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool blankText(std::string_view s) {
    for (const char c : s) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

bool lineSkipped(Source source, std::string_view artnr, std::string_view grupp,
                 std::string_view rech, std::string_view articleFilter,
                 std::string_view groupFilter) {
    if (source == Source::DeliveryNotes && rech.starts_with('R')) return true;
    if (blankText(artnr)) return true;
    return !artnr.starts_with(rtrim(articleFilter)) || !grupp.starts_with(rtrim(groupFilter));
}

SumKey sumKey(std::string_view artnr, std::string_view artikel) {
    const std::string_view t = rtrim(artnr);
    if (t.size() == 13 && t.front() == '2') return {kPhotoEanKey, kPhotoEanText};
    if (t.size() == 8 && t.front() == 'C' && t.back() == 'C')
        return {kPhotoCodabarKey, kPhotoCodabarText};
    return {artnr, artikel};
}

UnitPrices unitPrices(Source source, double preis, double steuer, bool stink, double rbte) {
    double net = stink ? preis / (100 + steuer) * 100 : preis;
    double gross = stink ? preis : preis + preis / 100 * steuer;
    if (source == Source::Invoices || source == Source::DeliveryNotes) {
        net = net - net / 100 * rbte;
        gross = gross - gross / 100 * rbte;
    }
    return {net, gross};
}

long wrapProgress(Source source, long counter) {
    const bool documents = source == Source::Invoices || source == Source::DeliveryNotes;
    if (documents ? counter > 2000 : counter >= 2000) counter = 0;
    return counter;
}

}  // namespace vok::zem
