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

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5,  1e6,  1e7,  1e8,
                             1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

}  // namespace

bool plainNumber(std::string_view text, double& out) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    const bool negative = i < n && text[i] == '-';
    if (negative) ++i;
    std::uint64_t m = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            m = m * 10 + static_cast<unsigned>(c - '0');
            ++digits;
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits > 15) return false;
    if (digits == 0) {
        if (negative || point) return false;
        out = 0;  // a blank field reads as 0
        return true;
    }
    // m and 10^decimals are exact, so the one division is the correctly rounded decimal value.
    const double v = static_cast<double>(m) / kPow10[decimals];
    out = negative ? -v : v;
    return true;
}

FieldRounding::FieldRounding(int width, int dec)
    : dec_(dec < 0 ? 0 : dec > 15 ? 15 : dec), scale_(kPow10[dec_]) {
    // The stored text: the sign, at least one integer digit, the point and the decimals.
    const int room = width - (dec_ > 0 ? dec_ + 1 : 0);
    const auto limit = [&](int digits) {
        return digits < 1 ? 0.0 : digits > 16 ? 1e300 : kPow10[digits] * scale_;
    };
    limitPositive_ = limit(room);
    limitNegative_ = limit(room - 1);
}

bool FieldRounding::store(double x, double& out) const {
    const double y = x * scale_;
    const double ay = std::fabs(y);
    double r;
    if (ay == std::floor(ay) && ay < 9007199254740992.0) {
        r = ay;  // already on the field's grid (whole quantities)
    } else {
        const double fl = std::floor(ay);
        const double f = ay - fl;
        // Far from a half, the binary value rounds as its 15-digit decimal text does; near one
        // the decimal text decides (2.675 is stored as 2.68 though its double lies below).
        if (ay < 1e15 && std::fabs(f - 0.5) > ay * 1e-13 + 1e-9) {
            r = f > 0.5 ? fl + 1 : fl;
        } else {
            if (!std::isfinite(x)) return false;
            r = std::fabs(plat::ROUND(x, dec_)) * scale_;
            r = std::nearbyint(r);
        }
    }
    if (r == 0) {
        out = 0;  // no negative zero
        return limitPositive_ > 0;
    }
    const bool negative = y < 0;
    if (r >= (negative ? limitNegative_ : limitPositive_)) return false;
    out = (negative ? -r : r) / scale_;
    return true;
}

bool storedValue(double x, int width, int dec, double& out) {
    return FieldRounding(width, dec).store(x, out);
}

}  // namespace vok::zem
