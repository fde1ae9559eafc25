/*
 * Builds the evaluation window's title and status texts, proposes the previous calendar month as
 * the run's period, checks the two typed dates before a run, and maps a key in the dialog's date
 * fields to the field that gets the focus. Each function stands alone and keeps no state. The
 * dialog calls periodProblem before it starts a run and artEditTarget from its field navigation.
 */
#include "evaluation/evaltexts.h"

#include "common/fieldnav.h"
#include "platform/value/runtime.h"

namespace vok {

// The day before the first of today's month is the last day of the previous month, and that day's
// own first of month starts the period. A day in March gives the whole of February, with its leap
// day when there is one.
Period previousMonth(plat::Date today) {
    const plat::Date last = plat::BOM(today).addDays(-1);
    return {plat::BOM(last), last};
}

std::string windowTitle(bool central, std::string_view folder) {
    return std::string(" Auswertung ") + (central ? "Zentrale" : "") +
           " für ZEM:   " + std::string(folder);
}

// STR with width 6 pads the count on the left, so headings line up for counts of up to six digits.
std::string lastRunHeading(plat::Date from, plat::Date to, long records) {
    return "Letzte Auswertung vom  " + plat::DTOC(from) + "  bis  " + plat::DTOC(to) + "   " +
           plat::STR(static_cast<double>(records), 6) + " Sätze";
}

std::string incompleteRunHeading(plat::Date from, plat::Date to, long records) {
    // LTRIM drops STR's left padding, so the count follows the text with no gap of varying width.
    return "Unvollständige Auswertung vom  " + plat::DTOC(from) + "  bis  " + plat::DTOC(to) +
           " (Lauf nicht beendet)  " + plat::LTRIM(plat::STR(static_cast<double>(records))) +
           " Sätze - bitte neu auswerten!";
}

std::string counterLine(long records) {
    // Width 9 right-aligns counts of up to nine digits in the counter line.
    return plat::STR(static_cast<double>(records), 9) + "   Sätze wurden auswertet!";
}

namespace {

struct DateField {
    int number;
    const char* label;
};

// The problem with one field's text, if any; date receives the date it holds.
std::optional<PeriodProblem> dateProblem(const DateField& f, std::string_view text,
                                         plat::Date& date) {
    const std::string label = std::string("Im Feld \"") + f.label + "\" ";
    // The picture leaves only dots and blanks in a field nothing was typed into. Text without any
    // digit therefore counts as a missing date, not as an invalid one.
    if (text.find_first_of("0123456789") == std::string_view::npos)
        return PeriodProblem{f.number, label + "fehlt das Datum."};
    date = plat::CTOD(text);
    // CTOD gives the empty date for text that is no real date, such as day 31 in a 30-day month.
    if (date.empty())
        return PeriodProblem{f.number, label + "steht kein gültiges Datum: " + plat::ALLTRIM(text)};
    return std::nullopt;
}

}  // namespace

std::optional<PeriodProblem> periodProblem(std::string_view fromText, std::string_view toText) {
    plat::Date from, to;
    if (auto p = dateProblem({1, "Auswahl: vom"}, fromText, from)) return p;
    if (auto p = dateProblem({2, "bis"}, toText, to)) return p;
    // The fields are checked in order, so only the first problem is reported. Equal dates pass and
    // give a one-day period.
    if (from > to)
        return PeriodProblem{
            2, "Das Datum im Feld \"bis\" liegt vor dem Datum im Feld \"Auswahl: vom\"."};
    return std::nullopt;
}

std::optional<int> artEditTarget(int nKey, int n, int fields) {
    const FieldMove m = fieldKey(nKey, n, fields, FieldEnd::Stop);
    if (!m.focus) return std::nullopt;
    return m.field;
}

}  // namespace vok
