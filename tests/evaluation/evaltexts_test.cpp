// What the evaluation window and its dialog decide, without windows: the proposed period, the
// field keys, the period's problems, the titles and lines.
#include "evaluation/evaltexts.h"

#include <gtest/gtest.h>

#include "platform/gui/keys.h"
#include "platform/value/runtime.h"

namespace {

// Each case gives a today date and the first and last day of the month before it, as DTOC prints
// them (dd.mm.yyyy). The cases cover a today in mid-month, a today on the 1st, a year turning back
// (31.01.2027 gives December 2026), and February in a leap year (29 days in 2024) and in a common
// year (28 days in 2023).
TEST(EvaluationTexts, PreviousMonth) {
    struct Case {
        int y, m, d;
        const char* from;
        const char* to;
    } cases[] = {
        {2026, 12, 17, "01.11.2026", "30.11.2026"}, {2026, 12, 1, "01.11.2026", "30.11.2026"},
        {2027, 1, 31, "01.12.2026", "31.12.2026"},  {2024, 3, 5, "01.02.2024", "29.02.2024"},
        {2023, 3, 31, "01.02.2023", "28.02.2023"},
    };
    for (const Case& c : cases) {
        const vok::Period p = vok::previousMonth(plat::Date::fromYmd(c.y, c.m, c.d));
        EXPECT_EQ(plat::DTOC(p.from), c.from);
        EXPECT_EQ(plat::DTOC(p.to), c.to);
    }
}

// Each case gives the key, the current field n and the field it should lead to, with 2 passed as
// the third argument. Return, Down and Tab go from 1 to 2, and Up goes back one field. Up in field
// 1, Return in fields 2 and 3, PgDn, Esc and a plain letter give no target. KEY_GOTO keeps field 1
// but gives nothing in field 3.
TEST(EvaluationTexts, FieldNavigation) {
    struct Case {
        int key, n;
        std::optional<int> to;
    } cases[] = {
        {plat::KEY_ENTER, 1, 2},
        {plat::KEY_ENTER, 2, std::nullopt},
        {plat::KEY_DOWN, 1, 2},
        {plat::KEY_TAB, 1, 2},
        {plat::KEY_UP, 2, 1},
        {plat::KEY_UP, 3, 2},
        {plat::KEY_UP, 1, std::nullopt},
        {plat::KEY_ENTER, 3, std::nullopt},
        {plat::KEY_PGDN, 1, std::nullopt},
        {plat::KEY_ESC, 2, std::nullopt},
        {plat::KEY_GOTO, 1, 1},
        {plat::KEY_GOTO, 3, std::nullopt},
        {'A', 1, std::nullopt},
    };
    for (const Case& c : cases) {
        // The trace names the key code and the field, so a failing case in the loop can be found.
        SCOPED_TRACE(std::to_string(c.key) + " in " + std::to_string(c.n));
        EXPECT_EQ(vok::artEditTarget(c.key, c.n, 2), c.to);
    }
}

// Field 1 is "Auswahl: vom" and field 2 is "bis". The from field is checked first, so two blank
// fields report field 1. The reversed-order message comes only when both dates are valid. Equal
// dates and a real leap day (29.02.2024) pass. A day beyond its month, 29.02 in a common year,
// month 13 and a blank inside the day are all invalid.
TEST(EvaluationTexts, PeriodProblems) {
    const std::string from = "Im Feld \"Auswahl: vom\" ";
    const std::string to = "Im Feld \"bis\" ";
    const std::string reversed =
        "Das Datum im Feld \"bis\" liegt vor dem Datum im Feld \"Auswahl: vom\".";
    struct Case {
        const char* from;
        const char* to;
        int field;  // 0: the run may start
        std::string message;
    } cases[] = {
        {"01.11.2026", "30.11.2026", 0, ""},
        {"30.11.2026", "30.11.2026", 0, ""},
        {"29.02.2024", "01.03.2024", 0, ""},
        {"34.11.2026", "30.11.2026", 1, from + "steht kein gültiges Datum: 34.11.2026"},
        {"31.02.2026", "30.11.2026", 1, from + "steht kein gültiges Datum: 31.02.2026"},
        {"29.02.2026", "30.11.2026", 1, from + "steht kein gültiges Datum: 29.02.2026"},
        {"01.13.2026", "30.11.2026", 1, from + "steht kein gültiges Datum: 01.13.2026"},
        {"3 .11.2026", "30.11.2026", 1, from + "steht kein gültiges Datum: 3 .11.2026"},
        {"  .  .    ", "30.11.2026", 1, from + "fehlt das Datum."},
        {"01.11.2026", "31.11.2026", 2, to + "steht kein gültiges Datum: 31.11.2026"},
        {"01.11.2026", "  .  .    ", 2, to + "fehlt das Datum."},
        {"  .  .    ", "  .  .    ", 1, from + "fehlt das Datum."},
        {"01.12.2026", "30.11.2026", 2, reversed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " - " + c.to);
        const auto problem = vok::periodProblem(c.from, c.to);
        // No problem is compared as field 0 with an empty message, so one pair of expectations
        // covers both the good cases and the bad ones.
        EXPECT_EQ(problem ? problem->field : 0, c.field);
        EXPECT_EQ(problem ? problem->message : "", c.message);
    }
}

TEST(EvaluationTexts, TitlesAndLines) {
    // Without the flag the title keeps two blanks where the flag puts "Zentrale", so the folder
    // stays in the same column.
    EXPECT_EQ(vok::windowTitle(false, "C:\\VOKDATEN\\"), " Auswertung  für ZEM:   C:\\VOKDATEN\\");
    EXPECT_EQ(vok::windowTitle(true, "C:\\X\\"), " Auswertung Zentrale für ZEM:   C:\\X\\");
    EXPECT_EQ(vok::lastRunHeading(plat::Date::fromYmd(2026, 11, 1),
                                  plat::Date::fromYmd(2026, 11, 30), 42),
              "Letzte Auswertung vom  01.11.2026  bis  30.11.2026       42 Sätze");
    // The count is right-aligned in nine places: 1234 gets five blanks in front.
    EXPECT_EQ(vok::counterLine(1234), "     1234   Sätze wurden auswertet!");
}

}  // namespace
