/*
 * Hooks a browse's navigation blocks to the work area that is selected when each block runs. The
 * lambdas capture nothing and ask the table layer afresh every time.
 */
#include "common/areabrowse.h"

#include "platform/gui/browse.h"
#include "platform/table/table.h"

namespace vok {

namespace tbl = plat::table;

void browseSelectedArea(plat::Browse& browse) {
    browse.skipBlock = [](std::int64_t n) -> std::int64_t {
        return tbl::USED() ? tbl::DBSKIPPER(n) : 0;
    };
    browse.goTopBlock = [] {
        if (tbl::USED()) tbl::DBGOTOP();
    };
    browse.goBottomBlock = [] {
        if (tbl::USED()) tbl::DBGOBOTTOM();
    };
    browse.phyPosBlock = [] { return tbl::USED() ? double(tbl::RECNO()) : 0.0; };
    browse.posBlock = [] { return tbl::USED() ? double(tbl::ORDKEYNO()) : 0.0; };
    browse.lastPosBlock = [] { return tbl::USED() ? double(tbl::LASTREC()) : 0.0; };
    // Fixed at 1, so positions run from 1 to LASTREC.
    browse.firstPosBlock = [] { return 1.0; };
}

}  // namespace vok
