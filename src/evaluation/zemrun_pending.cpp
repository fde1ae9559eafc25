// Stands in for the evaluation run until zemrun.cpp is built in (the build drops this file then):
// the dialog and the window work, the run reads nothing and says so.
#include "evaluation/zemrun.h"
#include "platform/value/runtime.h"

namespace vok {

RunResult ZEMJOB(const RunRequest&, RunView& view) {
    view.hint("Die Auswertung ist noch nicht eingebaut.");
    return {};
}

std::string runStatusText(plat::Date from, plat::Date to, double nStueck, double nNetto,
                          long count) {
    return "Auswertung vom  " + plat::DTOC(from) + "  bis  " + plat::DTOC(to) +
           plat::STR(nStueck, 12) + " Stück    Summe netto" + plat::STR(nNetto, 12, 2) +
           plat::STR(static_cast<double>(count), 10) + " Sätze";
}

std::string dialogResultText(plat::Date from, plat::Date to, double nStueck, double nNetto,
                             long records) {
    return "Auswertung vom  " + plat::DTOC(from) + "  bis  " + plat::DTOC(to) +
           plat::STR(nStueck, 12) + "Stück    Summe netto" + plat::STR(nNetto, 12, 2) +
           plat::STR(static_cast<double>(records), 10) + " Sätze";
}

}  // namespace vok
