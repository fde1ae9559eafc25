#include "settings/memvars.h"

#include "platform/fs/fs.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/intake.h"

namespace vok {

std::string programFolder() {
    return plat::PADR(std::string(1, plat::currentDrive()) + ":\\" + plat::currentFolder(), 80);
}

bool saveSettings() { return plat::SYMSAVE(kSettingsFile, true, kSettingsMask); }

void MEMVARS() {
    using plat::declarePublic;
    using plat::PADR;
    // The widths are part of the settings: the settings dialog sizes its fields from the values.
    declarePublic("_PR_NPFAD", PADR("C:\\VOKDATEN", 80));
    declarePublic("_PR_DFUPFAD", PADR("A:", 80));
    declarePublic("_PR_DFUOUT", PADR("VOK2ZEM.TXT", 40));
    declarePublic("_PR_INTADR", PADR(kIntakeAddress, 80));
    declarePublic("_PR_LPFAD", programFolder());
    declarePublic("_PR_VERSION", "2.01");
    declarePublic("_PR_KUNDNAM", PADR("", 80));
    declarePublic("_PR_FINAME", PADR("", 20));
    declarePublic("_PR_FINUM", PADR("", 6));
    declarePublic("_PR_GESNR", PADR("", 6));
    declarePublic("_PR_SAVEPFAD", PADR("C:\\OLVASAVE", 80));
    declarePublic("_PR_WSYSMB", PADR("", 4));
    declarePublic("_PR_LZENTR", false);
    declarePublic("_PR_LHJOUR", false);
    declarePublic("_PR_LINDX", false);
    declarePublic("_PR_ASPREIS", false);
    declarePublic("_PR_PRFONT", PADR("8.Arial", 30));

    if (!plat::fileExists(std::string(kSettingsFile) + ".XPF")) saveSettings();
    plat::SYMLOAD(kSettingsFile, true);

    // Never taken from the file: the file may have been written from another folder.
    plat::memvarAssign("_PR_LPFAD", programFolder());
    if (plat::EMPTY(plat::memvarGet("_PR_NPFAD"))) {
        plat::memvarAssign("_PR_NPFAD", plat::memvarGet("_PR_LPFAD"));
    }
}

}  // namespace vok
