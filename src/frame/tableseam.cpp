#include "frame/tableseam.h"

namespace vok {

void setTableLocking(int, long) {}

void closeAllTables() {}

}  // namespace vok
