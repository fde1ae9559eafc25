// What the evaluation window and the new-evaluation dialog decide and show, apart from windows:
// the proposed period, the field navigation of the dialog, the titles and the status texts.
// Qt-free; texts are UTF-8 unless said otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vok {

inline constexpr const char* kNoEvaluation = "Keine Auswertung vorhanden!";
inline constexpr const char* kRunCompleted = "Auswertung beendet!";
inline constexpr const char* kRunCancelled = "Auswertung durch Anwender abgebrochen!";
inline constexpr const char* kStatusCancelled = "Auswertung vom Anwender abgebrochen ";
// After a run that a runtime error ended (the error box has said why): the phase line, the
// counter line and the window's status line.
inline constexpr const char* kRunFailed = "Auswertung fehlgeschlagen!";
inline constexpr const char* kRunFailedNoExport =
    "Keine Datei geschrieben, die letzte Ausgabe bleibt unverändert.";
inline constexpr const char* kStatusFailed =
    "Letzte Auswertung fehlgeschlagen - keine Daten-Auswertung vorhanden!";
inline constexpr const char* kDeleteQuestion = "Daten-Satz wirklich löschen ?";
inline constexpr const char* kDeleteTitle = "Achtung !!  Datensatz löschen:";
inline constexpr const char* kPeriodTitle = "Ungültiger Zeitraum";

struct Period {
    plat::Date from;
    plat::Date to;
};

// The whole calendar month before the one of `today`.
Period previousMonth(plat::Date today);

// The evaluation window's title; folder is the data folder with its trailing "\" (UTF-8).
std::string windowTitle(bool central, std::string_view folder);

// The status line of a window that opens on a completed run's table: its period and the count.
std::string lastRunHeading(plat::Date from, plat::Date to, long records);

// The status line of a window that opens on a table that no run completed (the run was killed).
std::string incompleteRunHeading(plat::Date from, plat::Date to, long records);

// The dialog's counter line after a run.
std::string counterLine(long records);

// What keeps F2 in the new-evaluation dialog from starting a run: an empty or impossible date, or
// a period that ends before it starts. field is the one to correct (1 "Auswahl: vom", 2 "bis");
// the message names it.
struct PeriodProblem {
    int field = 0;
    std::string message;
};
// fromText, toText: the two date fields as shown ("DD.MM.YYYY", blanks where nothing is typed).
// Nothing when both are dates and the first is not after the second.
std::optional<PeriodProblem> periodProblem(std::string_view fromText, std::string_view toText);

// The field that ARTEDIT puts the focus on for a key in field n (of `fields` navigable ones), or
// nothing when the focus stays: the common field navigation, stopping at the last field.
std::optional<int> artEditTarget(int nKey, int n, int fields);

}  // namespace vok
