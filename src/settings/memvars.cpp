#include "settings/memvars.h"

#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/catalog.h"
#include "settings/settings.h"

namespace vok {

namespace {

// Puts the default in place of every setting the file gave another type (a hand-edited or
// foreign file) and names them: "_PR_LZENTR (C statt L), ...". Empty when all fit.
std::string replaceWrongTypes() {
    std::string wrong;
    for (const auto& e : settings::catalog::entries()) {
        const plat::Value v = plat::memvarGet(e.name);
        if (settings::catalog::fits(e, v)) continue;
        if (!wrong.empty()) wrong += ", ";
        wrong +=
            std::string(e.name) + " (" + v.typeLetter() + " statt " + (e.flag ? "L" : "C") + ")";
        plat::memvarAssign(e.name, settings::catalog::defaultValue(e));
    }
    return wrong;
}

}  // namespace

std::string programFolder() {
    return plat::PADR(std::string(1, plat::currentDrive()) + ":\\" + plat::currentFolder(), 80);
}

bool saveSettings() { return plat::SYMSAVE(kSettingsFile, true, kSettingsMask); }

void MEMVARS() {
    // The widths are part of the settings: the settings dialog sizes its fields from the values.
    for (const auto& e : settings::catalog::entries())
        plat::declarePublic(e.name, settings::catalog::defaultValue(e));

    const std::string file = std::string(kSettingsFile) + ".XPF";
    if (!plat::fileExists(file)) saveSettings();
    for (;;) {
        // A setting of another type is not taken from the file: every reader relies on the type.
        const std::string wrong = plat::SYMLOAD(kSettingsFile, true) ? replaceWrongTypes() : "";

        // Never taken from the file: the file may have been written from another folder.
        settings::set(settings::Text::ProgramFolder, programFolder());
        if (plat::EMPTY(settings::get(settings::Text::DataFolder)))
            settings::set(settings::Text::DataFolder, settings::get(settings::Text::ProgramFolder));

        // Reported only now, so that the settings are whole whatever the handler does.
        if (wrong.empty()) return;
        plat::ErrorInfo info;
        info.subsystem = "BASE";
        info.genCode = plat::gencode::kCorrupt;
        info.description = "Einstellungen mit falschem Typ (es gelten die Vorgaben): " + wrong;
        info.filename = file;
        info.operation = "MEMVARS";
        info.canRetry = true;
        info.canIgnore = true;
        if (plat::raiseError(info) != plat::ErrorAction::Retry) return;
    }
}

}  // namespace vok
