// Where the frame meets the table engine: its lock settings at start-up and closing every table
// at the end. Until the engine is linked in these have nothing to do.
#pragma once

namespace vok {

// Lock mode and lock offset of the engine's data component.
void setTableLocking(int lockMode, long lockOffset);

// Commits and closes every open table and selects work area 1.
void closeAllTables();

}  // namespace vok
