// The file-error dialog: IFFILE and PFADEDIT.
//
// IFFILE is the existence test that DBFILES runs for the data folder and the journals. When the
// file is there it answers at once; when not, the modal dialog " Dateifehler  ..." lets the user
// type another data folder (Alt+P or "~Pfad wechseln", then Enter) or quit (Esc, "beenden = ESC").
// There is no way back with the file still missing: a close request leaves the dialog up.
#pragma once

#include <string_view>

namespace plat {
class Static;
}

namespace vok {

class XBPGET;

// cFile: a full file path, or with lDir the data folder with its trailing "\" (OEM).
// True: it exists, no dialog was shown. False: the user confirmed an existing folder; it is in
// Text::DataFolder, the settings file is written and the evaluation table reopened from it. Quitting
// ends the program without a question (plat::endProgram: its exit procedures close the tables and
// release the instance marker) and does not return.
// REQUIRES: the settings are declared (MEMVARS); GUI thread.
bool IFFILE(std::string_view cFile, bool lDir = false);

// Enables the dialog's folder entry, gives it the focus and shows "OK ENTER" in okbtn.
void PFADEDIT(XBPGET* osle, plat::Static* okbtn);

}  // namespace vok
