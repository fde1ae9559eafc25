// ARTOUTPUT: the export dialog, which writes ZEMART as the institute's export file.
//
// A small application-modal dialog with the file name and the target folder, a start button (F2),
// the mail hand-off (F3, INET) and a close button (Esc); F2, F3 and Esc act wherever the focus
// is. The file itself is written by writeExportFile (exportfile.h): under a temporary name,
// renamed when complete, so a failed write leaves no half file and keeps an older export.
#pragma once

#include <string>

namespace plat {
class Window;
}

namespace vok {

// What an export carries of the branch it is for (OEM, as stored): the branch number and name of
// the record lines, and the branch's own export file name (blank: the settings' file name).
struct ExportBranch {
    std::string number;
    std::string name;
    std::string output;
};

// The settings' branch: their branch number and name, no file name of its own.
ExportBranch settingsBranch();

// oParent: the dialog's parent (the desktop). oOwner: the window that opens the dialog (nullptr:
// the application window); the dialog stays above it, and the dialog's own boxes belong to the
// dialog. branch: what the record lines carry, and the file name when the branch has one. lAuto:
// the automatic export after a run: writes at once without a question and closes; with an empty
// table it closes without writing. Selects the work area ART and leaves it selected with the
// record pointer where it was. Reads the settings, never writes them. REQUIRES: the settings are
// declared; GUI thread.
void ARTOUTPUT(plat::Window* oParent, plat::Window* oOwner, const ExportBranch& branch, bool lAuto);

}  // namespace vok
