// The settings model: declaring the 17 settings with their defaults and keeping them in the
// settings file OLVAPRV.XPF in the working folder.
//
// Every module reads and changes the settings through settings.h. Whoever changes settings writes
// the whole set at once with saveSettings().
#pragma once

#include <string>
#include <string_view>

namespace vok {

// The settings file's name as the program gives it, and the mask of the settings.
inline constexpr std::string_view kSettingsFile = "OLVAPRV";
inline constexpr std::string_view kSettingsMask = "_PR*";

// Declares the settings with their defaults (only where they do not exist yet), writes the
// settings file when it is missing, restores the 17 settings from it over the defaults, recomputes
// the program folder and fills a blank data folder with it. Only the settings are taken from the
// file; any other variable it holds is passed over. A settings file that cannot be written or read
// goes through the runtime error path and leaves the settings as they were (the defaults at the
// first run, the running settings later). A setting of the wrong type keeps its default and is
// reported (Retry reads the file again); the settings are complete before the error is raised.
// REQUIRES: the working folder is the program's start folder.
void MEMVARS();

// Writes every setting into the settings file (_SYMSAVE("OLVAPRV", .T., "_PR*")). The one
// way the settings are saved. Returns false only when the error handler let a failure pass.
bool saveSettings();

// The program (start) folder as Text::ProgramFolder holds it: drive, ":\", the current folder,
// padded to 80 ("C:\PROG\EVAL", "C:\").
std::string programFolder();

// Why the program cannot run from the working folder (German), "" when it can: the program folder
// must name the working folder whole, or the branch registry and the local index files would go
// into another folder. Refused: a DOS path longer than the setting's 80 characters, and a folder
// name with a character the OEM code page lacks.
std::string programFolderRefusal();

}  // namespace vok
