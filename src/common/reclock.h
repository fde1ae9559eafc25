// Record and file locks that wait a moment for another program's lock to go away.
//
// The first attempt is made at once; only when it fails does a small application-modal window
// open that retries ten times in about a second, shows the attempt's number, and lets the user
// give up with Esc or its button. The locks are the table engine's (lock mode 1, offset 1, as the
// back office takes them). Neither releases a lock: that is the caller's task. Neither changes
// the selected work area or the record position.
// REQUIRES: GUI thread, a table in the selected work area.
#pragma once

#include <string>

namespace vok {

// Locks the current record of the selected work area (DBRLOCK: added to the locks held).
// cText (OEM) follows " Netzwerk Info: " in the window's title. True when the record is locked.
bool RECLOCK(const std::string& cText = "");

// Locks the whole table of the selected work area. True when it is locked.
bool FILLOCK();

}  // namespace vok
