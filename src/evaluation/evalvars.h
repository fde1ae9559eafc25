// evalvars: typed access to the evaluation's private variables.
//
// AUSWERTUNG declares them for everything the evaluation window opens: nPfad, the data folder
// (OEM bytes, as the caller gave it), lzen, central mode, and lfil, branch mode. No code outside
// this pair spells those names.
#pragma once

#include <string>

namespace plat {
class PrivateScope;
}

namespace vok::evalvars {

void declare(plat::PrivateScope& scope, const std::string& dataFolder, bool central, bool branch);

// REQUIRES: inside AUSWERTUNG (a missing variable goes through the runtime error path).
std::string dataFolder();
// False when the variable holds no logical value.
bool central();
bool branch();

}  // namespace vok::evalvars
