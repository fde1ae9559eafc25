// Start-up, the main loop and quitting.
//
// The start sequence: the default error handler (the error box), DBESYS, APPSYS, MAIN; at the end
// the exit procedure commits and closes every table. The program ends only in APPQUIT or in the
// single-instance guard of APPSYS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/controls.h"

namespace vok {

inline constexpr const char* kProgramVersion = "6.02  ";
inline constexpr const char* kMainTitle = "VOK->ZEM";
inline constexpr const char* kQuitQuestion = "     VOK->ZEM   wirklich beenden ?        ";
inline constexpr const char* kAlreadyRunning = "VOK->ZEM ist bereits aktiv !";
// The title of the box that refuses a working folder the program folder setting cannot hold.
inline constexpr const char* kFolderRefusedTitle = "Programm-Ordner:";
// The working folder (its path, "" when unknown) does not let the marker be created.
std::string folderNotWritableText(std::string_view folder);
// The marker (its path) belongs to another user (owner) and is held by no program, but the folder
// lets it be neither overwritten nor removed.
std::string markerStrandedText(std::string_view marker, std::string_view owner);
// The marker belongs to another user and may be neither read nor written: whether a program
// still holds it cannot be told.
std::string markerUncheckedText(std::string_view marker, std::string_view owner);

// The whole program: error box, DBESYS, APPSYS, MAIN. Does not return.
// REQUIRES: plat::initGui() has run and the working folder is the program's folder.
[[noreturn]] void startProgram();

// Sets up the table engine (its lock settings).
void DBESYS();

// Run-time options, single-instance guard (ends the program when another instance runs), the
// public variables, the settings (MEMVARS), the main window as application window with the focus.
void APPSYS();

// The program line, then the main loop for ever.
[[noreturn]] void MAIN();

// The main loop's key dispatcher: Esc asks whether to quit.
void DISPATCH1(int nKey);

// Ends the program. Without an argument it asks first and returns when the answer is not Yes;
// with any argument it does not ask. Closes the tables, removes the marker, ends the program.
void APPQUIT(std::optional<bool> lNoAsk = std::nullopt);

// The main menu bar: stores it when given, always returns the stored one (nullptr before).
plat::MenuBar* APPMENU(plat::MenuBar* oMenuBar = nullptr);

}  // namespace vok
