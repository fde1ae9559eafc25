// FILDIR: the folder picker, a small modal dialog with a folder tree and a drive list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vok {

// Runs the picker at folder cDir (OEM; empty: the trimmed data folder) and returns the folder
// last marked when the user accepts ("Auswahl OK"), without trailing blanks, or "" when the user
// cancels (Esc, "Abbruch ESC", the close box). The second argument is accepted and not used.
// The result goes into a field of fieldWidth characters: a folder that does not fit it whole, or
// whose name the OEM code page cannot spell, is refused when the user accepts it (a German box
// says why) and the picker stays open, so the caller never gets a folder it would have to cut.
// The caller disables its own window around the call and gives the focus back afterwards.
// REQUIRES: the settings are declared; GUI thread.
std::string FILDIR(std::string cDir, std::string_view xUnused, std::size_t fieldWidth);

}  // namespace vok
