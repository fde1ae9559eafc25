#include "evaluation/zemrules.h"

#include <cmath>
#include <cstdint>

#include "platform/value/runtime.h"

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
    articleFilter = rtrim(articleFilter);
    groupFilter = rtrim(groupFilter);
    return (!articleFilter.empty() && !artnr.starts_with(articleFilter)) ||
           (!groupFilter.empty() && !grupp.starts_with(groupFilter));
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

namespace {

constexpr double kPow10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                             1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

}  // namespace

FieldRounding::FieldRounding(int width, int dec)
    : dec_(dec < 0    ? 0
           : dec > 15 ? 15
                      : dec),
      scale_(kPow10[dec_]) {
    // The stored text: the sign, at least one integer digit, the point and the decimals.
    const int room = width - (dec_ > 0 ? dec_ + 1 : 0);
    const auto limit = [&](int digits) {
        return digits < 1 ? 0.0 : digits > 16 ? 1e300 : kPow10[digits] * scale_;
    };
    limitPositive_ = limit(room);
    limitNegative_ = limit(room - 1);
}

bool FieldRounding::decimalRounding(double x, double& scaled) const {
    if (!std::isfinite(x)) return false;
    scaled = std::nearbyint(std::fabs(plat::ROUND(x, dec_)) * scale_);
    return true;
}

bool storedValue(double x, int width, int dec, double& out) {
    return FieldRounding(width, dec).store(x, out);
}

}  // namespace vok::zem
