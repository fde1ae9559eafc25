#include "frame/tableseam.h"

#include "platform/table/table.h"

namespace vok {

// The engine keeps lock mode 1 with lock offset 1 always: the layout every program on the data
// folder shares. Nothing else can be set.
void setTableLocking(int, long) {}

void closeAllTables() {
    plat::table::DBCLOSEALL();
    plat::table::DBSELECTAREA(1);
}

}  // namespace vok
