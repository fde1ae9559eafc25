// ADRMEMO: the window in which the memo text of the current address is read and edited.
#pragma once

#include "platform/gui/window.h"

namespace vok {

// Opens a modal window in oOwner's parent, owned by oOwner and 110/100 pixels right of and above
// it, with the memo of the current record of the address table (alias A1, the selected area).
// Esc or the button "Beenden ESC" ends it; there is no close box. When the record pointer moves
// while it is open, the window follows to the new address (text typed and not yet taken is
// dropped). A changed memo is written under a record lock that is released at once; without
// the lock the edit is dropped silently. The record position stays as the owner left it.
// REQUIRES: GUI thread; the address table selected under the alias A1 with the fields NAME1,
// PLZ, ORT and MEMO.
void ADRMEMO(plat::Window* oOwner);

}  // namespace vok
