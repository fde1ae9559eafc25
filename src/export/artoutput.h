// ARTOUTPUT: the export dialog, which writes ZEMART as the institute's export file.
//
// A small application-modal dialog with the file name and the target folder, a start button (F2),
// the mail hand-off (F3, INET) and a close button (Esc); F2, F3 and Esc act wherever the focus
// is. The file itself is written by writeExportFile (exportfile.h): under a temporary name,
// renamed when complete, so a failed write leaves no half file and keeps an older export.
#pragma once

#include <string>
#include <string_view>

namespace plat {
class Window;
}

namespace vok {

// oParent: the dialog's parent (the desktop). cFiNum, cFiName: branch number and name of the
// record lines. lBranch: branch mode, the file name then comes from the branch registry's current
// record (field OUTPUT) when that is not empty. lAuto: the automatic export after a run: writes
// at once without a question and closes; with an empty table it closes without writing.
// Selects the work area ART and leaves it selected with the record pointer where it was. The
// dialog declares its own private OPrgtx and oProgress for its life. Reads the settings, never
// writes them. REQUIRES: the settings are declared; GUI thread.
void ARTOUTPUT(plat::Window* oParent, std::string_view cFiNum, std::string_view cFiName,
               bool lBranch, bool lAuto);

// The branch number and name an export carries (OEM): the settings' outside branch mode; in
// branch mode ZEMNUM and FILNAME of the branch registry's current record (alias FIP), or the
// settings' when the registry is not open.
struct ExportBranch {
    std::string number;
    std::string name;
};
ExportBranch exportBranch(bool lBranch);

}  // namespace vok
