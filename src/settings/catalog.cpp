/*
 * Holds the settings table as one constexpr array and answers lookups by key through two index
 * arrays built from it at compile time. rowsOf maps each Text and Flag number to its row. The
 * static_asserts refuse to compile when the row count differs from the key count or a key has no
 * row. entry() then reads the table in constant time, while defaultValue and fits give a row's
 * start value and accepted type.
 */
#include "settings/catalog.h"

#include <array>

#include "platform/value/runtime.h"
#include "settings/intake.h"
#include "settings/memvars.h"

namespace vok::settings::catalog {

namespace {

// Names the upper-case column so that a true there reads as such; the rows write false out.
constexpr bool kUpper = true;

// clang-format off
constexpr std::array kEntries{
//  key                    variable        width default          caption in the dialog            caption at           field at              upper   group buffer
Entry{Text::DataFolder,     "_PR_NPFAD",    80, "C:\\VOKDATEN",  {"Daten-Ordner:",                  {9, 240, 105, 18},   {140, 240, 320, 20},  kUpper, 1, 80}},
Entry{Text::ExportFolder,   "_PR_DFUPFAD",  80, "A:",            {"Ordner Output:",                 {9, 120, 130, 18},   {140, 120, 320, 20},  kUpper, 2, 80}},
Entry{Text::ExportFile,     "_PR_DFUOUT",   40, "VOK2ZEM.TXT",   {"Dateiname Output:",              {9, 140, 130, 18},   {140, 140, 150, 20},  kUpper, 2, 40}},
Entry{Text::IntakeAddress,  "_PR_INTADR",   80, kIntakeAddress,  {"Email Adresse Zem:",             {9, 100, 130, 18},   {140, 100, 320, 20},  false,  2, 80}},
Entry{Text::ProgramFolder,  "_PR_LPFAD",    80, "",              {}},
Entry{Text::Version,        "_PR_VERSION",   4, "2.01",          {}},
Entry{Text::CustomerName,   "_PR_KUNDNAM",  80, "",              {"Kunden-Name:",                   {9, 220, 110, 18},   {140, 220, 320, 20},  false,  2, 80}},
Entry{Text::BranchName,     "_PR_FINAME",   20, "",              {"Filial-Name:",                   {240, 200, 70, 18},  {320, 200, 140, 20},  kUpper, 2, 20}},
Entry{Text::BranchNumber,   "_PR_FINUM",     6, "",              {"Filial-Nummer:",                 {9, 200, 105, 18},   {140, 200, 70, 20},   kUpper, 2, 20}},
Entry{Text::CompanyNumber,  "_PR_GESNR",     6, "",              {"ZEM Ges.-Nummer:",               {9, 170, 130, 18},   {140, 170, 60, 20},   kUpper, 2, 20}},
Entry{Text::SaveFolder,     "_PR_SAVEPFAD", 80, "C:\\OLVASAVE",  {}},
Entry{Text::CurrencySymbol, "_PR_WSYSMB",    4, "",              {"Währungssymbol Daten-Output:",   {215, 170, 180, 18}, {400, 170, 60, 20},   kUpper, 2, 20}},
Entry{Flag::Central,        "_PR_LZENTR",    0, "",              {"Zentral-Verwaltung installiert ", {},                 {10, 80, 320, 16},    false,  2, 0}},
Entry{Flag::MainJournal,    "_PR_LHJOUR",    0, "",              {"Haupt-Journal auswerten ",        {},                 {10, 60, 320, 16},    false,  2, 0}},
Entry{Flag::LocalIndexes,   "_PR_LINDX",     0, "",              {"Eigene Index-Dateien erzeugen ",  {},                 {10, 40, 220, 16},    false,  3, 0}},
Entry{Flag::StorePrice,     "_PR_ASPREIS",   0, "",              {"Preise über Artikelstamm  korigieren", {},            {240, 40, 220, 16},   false,  3, 0}},
Entry{Text::PrintFont,      "_PR_PRFONT",   30, "8.Arial",       {"Drucker-Font:",                  {9, 260, 80, 18},    {140, 260, 320, 20},  kUpper, 0, 30}},
};
// clang-format on

constexpr std::size_t kTexts = static_cast<std::size_t>(Text::Count);
constexpr std::size_t kFlags = static_cast<std::size_t>(Flag::Count);
// Text::Count is 13 and Flag::Count is 4, so the table must hold 17 rows.
static_assert(kEntries.size() == kTexts + kFlags, "one row per setting");

// The row of each key of one kind; kEntries.size() where a key has none.
template <std::size_t N>
constexpr std::array<std::size_t, N> rowsOf(bool flag) {
    // Every slot starts at kEntries.size(), which is not a valid row, so everyKeyHasARow can spot
    // any key the loop never meets.
    std::array<std::size_t, N> rows{};
    rows.fill(kEntries.size());
    for (std::size_t i = 0; i < kEntries.size(); ++i)
        if (kEntries[i].key.flag == flag) rows[kEntries[i].key.index] = i;
    return rows;
}
// Computed at compile time, so lookups never scan the table.
constexpr auto kTextRows = rowsOf<kTexts>(false);
constexpr auto kFlagRows = rowsOf<kFlags>(true);

template <std::size_t N>
constexpr bool everyKeyHasARow(const std::array<std::size_t, N>& rows) {
    for (std::size_t r : rows)
        if (r == kEntries.size()) return false;
    return true;
}
// With one row per setting, this also means no key has two.
static_assert(everyKeyHasARow(kTextRows) && everyKeyHasARow(kFlagRows), "a key without a row");

}  // namespace

std::span<const Entry> entries() { return kEntries; }

// key.index must name a real setting, below its kind's Count; Key(Text::Count) would index past
// the array.
const Entry& entry(Key key) {
    return kEntries[key.flag ? kFlagRows[key.index] : kTextRows[key.index]];
}

// ProgramFolder is computed from the working folder at each call. Other texts are padded to their
// width: ExportFolder's "A:" becomes 2 characters followed by 78 blanks.
plat::Value defaultValue(const Entry& e) {
    if (e.flag()) return plat::Value(false);
    if (e.key == Key(Text::ProgramFolder)) return plat::Value(programFolder());
    return plat::Value(plat::PADR(e.text, e.width));
}

// Checks the type only, not a text's width.
bool fits(const Entry& e, const plat::Value& v) { return e.flag() ? v.isLogical() : v.isText(); }

}  // namespace vok::settings::catalog
