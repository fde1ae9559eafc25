// settings: typed access to the program's 17 settings.
//
// The settings live in public memory variables, and the settings file OLVAPRV.XPF keeps them under
// those names (memvars.h loads and saves them). No code outside this folder spells the names:
// everything reads and writes a setting through its key here. The table in catalog.cpp gives each
// key its variable, width, default and place in the settings dialog.
//
// Contract:
//  - Texts are OEM bytes at their full width, trailing blanks included (the settings dialog sizes
//    its fields from them); most readers want trimmed(). set() pads or cuts a text to its width.
//  - A setting that holds a value of another type, or does not exist (MEMVARS has not run),
//    goes through the runtime error path (plat::raiseError, subsystem "BASE"); when the handler
//    lets it pass, get() returns the default.
//  - Changes stay in memory until saveSettings() (memvars.h) writes the whole set.
//  - Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vok::settings {

enum class Text {
    DataFolder,
    ExportFolder,
    ExportFile,
    IntakeAddress,
    ProgramFolder,
    Version,
    CustomerName,
    BranchName,
    BranchNumber,
    CompanyNumber,
    SaveFolder,
    CurrencySymbol,
    PrintFont,
    Count  // not a setting: the number of texts
};

enum class Flag {
    Central,
    MainJournal,
    LocalIndexes,
    StorePrice,
    Count  // not a setting: the number of flags
};

std::string get(Text key);      // full width
std::string trimmed(Text key);  // trailing blanks removed
bool get(Flag key);

void set(Text key, std::string_view oemText);
void set(Flag key, bool on);

// The width of a text setting.
int width(Text key);

// The get-or-set data link of an entry field or check box over one setting: called with NIL it
// returns the setting, called with a value it stores it (a text padded to the width) and returns
// what the setting now holds. A value of the wrong type goes through the error path and leaves the
// setting as it was.
using Link = std::function<plat::Value(const plat::Value&)>;
Link link(Text key);
Link link(Flag key);

}  // namespace vok::settings
