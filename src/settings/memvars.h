// The settings model: the 17 public memory variables _PR_* and the settings file OLVAPRV.XPF in
// the working folder.
//
// Every other module reads the settings by name (plat::memvarGet("_PR_NPFAD")); texts have their
// full width, readers trim them. Whoever changes settings writes the whole set at once with
// saveSettings().
#pragma once

#include <string>
#include <string_view>

namespace vok {

// The settings file's name as the program gives it, and the mask of the settings.
inline constexpr std::string_view kSettingsFile = "OLVAPRV";
inline constexpr std::string_view kSettingsMask = "_PR*";

// Declares the settings with their defaults, writes the settings file when it is missing, restores
// it over the defaults, recomputes _PR_LPFAD and fills a blank data folder with it. A settings file
// that cannot be written or read goes through the runtime error path.
// REQUIRES: the working folder is the program's start folder.
void MEMVARS();

// Writes every _PR_ setting into the settings file (_SYMSAVE("OLVAPRV", .T., "_PR*")). The one
// way the settings are saved. Returns false only when the error handler let a failure pass.
bool saveSettings();

// The program (start) folder as _PR_LPFAD holds it: drive, ":\", the current folder, padded to 80
// ("C:\PROG\EVAL", "C:\").
std::string programFolder();

}  // namespace vok
