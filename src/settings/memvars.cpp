#include "settings/memvars.h"

#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/catalog.h"
#include "settings/settings.h"

namespace vok {

namespace {

namespace catalog = settings::catalog;

// The setting of that variable name in the catalog, nullptr for any other name.
const catalog::Entry* settingNamed(const std::string& name) {
    for (const auto& e : catalog::entries())
        if (e.name == name) return &e;
    return nullptr;
}

// Takes the 17 settings from what the file held: each one it holds with the right type replaces
// the default, a missing one keeps the default. Every other variable in the file is passed over:
// the file is no way to change the program's other publics. Returns the settings the file gave
// another type (a hand-edited or foreign file), named as "_PR_LZENTR (C statt L), ...".
std::string takeSettings(const plat::MemvarList& stored) {
    for (const auto& e : catalog::entries()) plat::memvarAssign(e.name, catalog::defaultValue(e));
    std::string wrong;
    for (const auto& [name, v] : stored) {
        const catalog::Entry* e = settingNamed(name);
        if (e == nullptr) continue;
        if (catalog::fits(*e, v)) {
            plat::memvarAssign(e->name, v);
            continue;
        }
        if (!wrong.empty()) wrong += ", ";
        wrong += name + " (" + v.typeLetter() + " statt " + (e->flag ? "L" : "C") + ")";
    }
    return wrong;
}

// The settings as the program relies on them: the program folder of this start, a data folder.
void settleFolders() {
    // Never taken from the file: the file may have been written from another folder.
    settings::set(settings::Text::ProgramFolder, programFolder());
    if (plat::EMPTY(settings::get(settings::Text::DataFolder)))
        settings::set(settings::Text::DataFolder, settings::get(settings::Text::ProgramFolder));
}

}  // namespace

std::string programFolder() {
    return plat::PADR(std::string(1, plat::currentDrive()) + ":\\" + plat::currentFolder(), 80);
}

bool saveSettings() { return plat::SYMSAVE(kSettingsFile, true, kSettingsMask); }

void MEMVARS() {
    // The widths are part of the settings: the settings dialog sizes its fields from the values.
    // Declared once; a later run (the settings dialog) keeps the running settings until the file
    // has been read whole.
    for (const auto& e : catalog::entries())
        if (!plat::memvarExists(e.name)) plat::declarePublic(e.name, catalog::defaultValue(e));

    const std::string file = std::string(kSettingsFile) + ".XPF";
    if (!plat::fileExists(file)) saveSettings();
    for (;;) {
        // A file that cannot be read changes nothing: the running settings stay as they were.
        const std::optional<plat::MemvarList> stored = plat::readMemvarFile(kSettingsFile);
        // A setting of another type is not taken from the file: every reader relies on the type.
        const std::string wrong = stored ? takeSettings(*stored) : "";
        settleFolders();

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
