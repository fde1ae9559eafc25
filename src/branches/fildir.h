// FILDIR: the folder picker, a small modal dialog with a folder tree and a drive list.
#pragma once

#include <string>
#include <string_view>

namespace vok {

// Runs the picker at folder cDir (OEM; empty: the trimmed data folder) and returns the folder
// last marked when the user accepts ("Auswahl OK"), without trailing blanks, or "" when the user
// cancels (Esc, "Abbruch ESC", the close box). The second argument is accepted and not used.
// The caller disables its own window around the call and gives the focus back afterwards.
// REQUIRES: the settings are declared; GUI thread.
std::string FILDIR(std::string cDir, std::string_view xUnused = {});

}  // namespace vok
