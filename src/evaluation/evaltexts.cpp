#include "evaluation/evaltexts.h"

#include "platform/gui/keys.h"
#include "platform/value/runtime.h"

namespace vok {

Period previousMonth(plat::Date today) {
    const plat::Date last = plat::BOM(today).addDays(-1);
    return {plat::BOM(last), last};
}

std::string windowTitle(bool central, std::string_view folder) {
    return std::string(" Auswertung ") + (central ? "Zentrale" : "") +
           " für ZEM:   " + std::string(folder);
}

std::string lastRunHeading(plat::Date from, plat::Date to, long records) {
    return "Letzte Auswertung vom  " + plat::DTOC(from) + "  bis  " + plat::DTOC(to) + "   " +
           plat::STR(static_cast<double>(records), 6) + " Sätze";
}

std::string counterLine(long records) {
    return plat::STR(static_cast<double>(records), 9) + "   Sätze wurden auswertet!";
}

std::optional<int> artEditTarget(int nKey, int n, int fields) {
    int target = n;
    bool move = false;
    switch (nKey) {
        case plat::KEY_PGDN:
        case plat::KEY_ESC:
            target = 0;
            break;
        case plat::KEY_GOTO:
            move = true;
            break;
        case plat::KEY_ENTER:
        case plat::KEY_DOWN:
        case plat::KEY_TAB:
            target = n + 1;
            move = true;
            break;
        case plat::KEY_UP:
            target = n - 1;
            move = true;
            break;
        default:
            break;
    }
    if (!move || target < 1 || target > fields) return std::nullopt;
    return target;
}

}  // namespace vok
