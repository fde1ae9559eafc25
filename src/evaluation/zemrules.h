// The evaluation run's decisions, one journal line at a time: whether a line is summed, under
// which key, and what it adds. Pure functions over the line's field texts and numbers, so that
// each rule is tested on its own and the run only moves through the tables. Inline: the run takes
// them for every line.
//
// Numbers are the runtime's: IEEE doubles, each operation rounded on its own (the build forbids
// fused multiply-add), in the order the back office computes them: division and multiplication
// before addition and subtraction, each from left to right. Rounding happens only where a sum is
// stored into a table field (half away from zero on the decimal text, the table's rule).
#pragma once

#include <cmath>
#include <string_view>

namespace vok::zem {

// The four journals in the order the run reads them.
enum class Source { Invoices, DeliveryNotes, MainJournal, TillJournal };

// The pseudo-articles that photo work is summed into, with their texts.
inline constexpr std::string_view kPhotoEanKey = "- FOTOARB.I";
inline constexpr std::string_view kPhotoEanText = "Fotoarbeit Typ EAN";
inline constexpr std::string_view kPhotoCodabarKey = "- FOTOARB.II";
inline constexpr std::string_view kPhotoCodabarText = "Fotoarbeit Typ Codabar";

// Texts compared as the runtime does: trailing blanks do not count.
inline std::string_view rtrim(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
// The runtime's EMPTY for a text: nothing but blanks, tabs, CR and LF.
inline bool blankText(std::string_view s) {
    for (const char c : s) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// True when the line is read but not summed: no article number, a filter that fails, or (delivery
// notes) a note already billed ("R..." in RECH). Filters are taken trimmed; an empty one matches
// every line, any other matches the lines whose field begins with it, case-sensitively.
inline bool lineSkipped(Source source, std::string_view artnr, std::string_view grupp,
                        std::string_view rech, std::string_view articleFilter,
                        std::string_view groupFilter) {
    if (source == Source::DeliveryNotes && rech.starts_with('R')) return true;
    if (blankText(artnr)) return true;
    articleFilter = rtrim(articleFilter);
    groupFilter = rtrim(groupFilter);
    return (!articleFilter.empty() && !artnr.starts_with(articleFilter)) ||
           (!groupFilter.empty() && !grupp.starts_with(groupFilter));
}

// The ZEMART key and text a summed line goes to: the photo-work keys for an in-store EAN ("2" and
// 13 characters) and a Codabar envelope number (8 characters, "C" first and last), otherwise the
// line's own article number and text.
struct SumKey {
    std::string_view key;
    std::string_view text;
};
inline SumKey sumKey(std::string_view artnr, std::string_view artikel) {
    const std::string_view t = rtrim(artnr);
    if (t.size() == 13 && t.front() == '2') return {kPhotoEanKey, kPhotoEanText};
    if (t.size() == 8 && t.front() == 'C' && t.back() == 'C')
        return {kPhotoCodabarKey, kPhotoCodabarText};
    return {artnr, artikel};
}

// Net and gross unit price of a line. STINK: PREIS includes the tax. Invoices and delivery notes
// then take their discount RBTE (percent) off both; the journals have none.
struct UnitPrices {
    double net;
    double gross;
};
inline UnitPrices unitPrices(Source source, double preis, double steuer, bool stink, double rbte) {
    double net = stink ? preis / (100 + steuer) * 100 : preis;
    double gross = stink ? preis : preis + preis / 100 * steuer;
    if (source == Source::Invoices || source == Source::DeliveryNotes) {
        net = net - net / 100 * rbte;
        gross = gross - gross / 100 * rbte;
    }
    return {net, gross};
}

// The progress counter once the bar has shown it: back to 0 past 2000 in the invoice and
// delivery-note passes and at 2000 in the two journal passes, else unchanged.
inline long wrapProgress(Source source, long counter) {
    const bool documents = source == Source::Invoices || source == Source::DeliveryNotes;
    if (documents ? counter > 2000 : counter >= 2000) counter = 0;
    return counter;
}
// The run polls for a cancel and refreshes the window whenever the counter is a multiple of 100.
inline bool pollDue(long counter) { return counter % 100 == 0; }

// What a numeric field of `width` and `dec` holds once `x` is stored into it, read back: x
// rounded half away from zero on its 15-digit decimal value (the table's rule), as the nearest
// double. False when it does not fit the field (the table refuses such a number).
class FieldRounding {
  public:
    FieldRounding(int width, int dec);
    // Inline: the run stores three sums for every line it sums.
    bool store(double x, double& out) const {
        const double y = x * scale_;
        const double ay = std::fabs(y);
        const double fl = std::floor(ay);
        const double f = ay - fl;
        double r;
        if (f == 0 && ay < 9007199254740992.0) {
            r = ay;  // already on the field's grid (whole quantities)
        } else if (ay < 1e15 && std::fabs(f - 0.5) > ay * 1e-13 + 1e-9) {
            // Far from a half, the binary value rounds as its 15-digit decimal text does.
            r = f > 0.5 ? fl + 1 : fl;
        } else if (!decimalRounding(x, r)) {
            // Near a half the decimal text decides (2.675 is stored as 2.68 though its double
            // lies below); not finite: no number fits.
            return false;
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

  private:
    bool decimalRounding(double x, double& scaled) const;
    int dec_;
    double scale_;
    double limitPositive_;  // scaled magnitudes at or above these do not fit
    double limitNegative_;
};
bool storedValue(double x, int width, int dec, double& out);

}  // namespace vok::zem
