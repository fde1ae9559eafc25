#include "settings/memvars.h"

#include <filesystem>

#include "platform/codepage/codepage.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/catalog.h"
#include "settings/settings.h"

namespace vok {

namespace {

namespace catalog = settings::catalog;

// Drive, ":\" and the current folder, whole.
std::string startFolder() {
    return std::string(1, plat::currentDrive()) + ":\\" + plat::currentFolder();
}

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
        wrong += name + " (" + v.typeLetter() + " statt " + (e->flag() ? "L" : "C") + ")";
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
    return plat::PADR(startFolder(), settings::width(settings::Text::ProgramFolder));
}

std::string programFolderRefusal() {
    const std::string folder = startFolder();
    const std::size_t limit =
        static_cast<std::size_t>(settings::width(settings::Text::ProgramFolder));
    const std::string start = "VOK->ZEM kann nicht aus diesem Ordner gestartet werden:\n" +
                              plat::wrapUtf8(plat::oemToUtf8(folder), 48, '\\') + "\n\n";
    if (folder.size() > limit) {
        return start + "Der Pfad ist " + std::to_string(folder.size()) +
               " Zeichen lang; VOK->ZEM kann sich höchstens " + std::to_string(limit) +
               " merken.\n\nBitte VOK->ZEM aus einem Ordner mit kürzerem Pfad starten.";
    }
    // A name that the OEM code page cannot spell comes back with "?" and names nothing.
    // A working folder that is gone is not this check's to report (the start cannot create
    // its marker there and says why).
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) return {};
    const auto host = plat::resolvePath(folder);
    if (!host || !std::filesystem::equivalent(*host, here, ec)) {
        return start +
               "Der Pfad enthält Zeichen, die VOK->ZEM nicht speichern kann.\n\nBitte VOK->ZEM "
               "aus einem Ordner starten, in dessen Pfad nur westeuropäische Buchstaben, Ziffern "
               "und Satzzeichen vorkommen, oder den Ordner umbenennen.";
    }
    return {};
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
