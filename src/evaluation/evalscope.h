// What one evaluation is of: the data folder, the store table and the branch that the evaluation
// window, its new-evaluation dialog, their runs and their exports work on. The caller of
// AUSWERTUNG (the menu, the branch registry) makes it; the window hands it on.
#pragma once

#include <optional>
#include <string>

#include "export/artoutput.h"

namespace vok {

struct EvaluationScope {
    std::string dataFolder;  // OEM, ending in "\"
    bool central = false;    // the store table is ZLAGER instead of MLAGER
    // Branch mode: the registry's branch the evaluation was started for, which its exports carry.
    // Outside branch mode (none) the exports carry the settings' branch.
    std::optional<ExportBranch> branch;

    ExportBranch exportBranch() const { return branch ? *branch : settingsBranch(); }
};

}  // namespace vok
