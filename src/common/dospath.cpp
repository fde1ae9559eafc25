#include "common/dospath.h"

#include <string>

#include "platform/error/error.h"
#include "platform/fs/fs.h"

namespace vok {

std::filesystem::path hostFile(std::string_view dosPath, std::string_view operation) {
    for (;;) {
        if (auto host = plat::resolvePath(dosPath)) return *host;
        plat::ErrorInfo info;
        info.subsystem = "DBFNTX";
        info.genCode = plat::gencode::kOpen;
        info.description = "Laufwerk nicht verfügbar";
        info.filename = std::string(dosPath);
        info.operation = std::string(operation);
        info.canRetry = true;
        info.canIgnore = true;
        if (plat::raiseError(info) == plat::ErrorAction::Ignore) return {};
    }
}

}  // namespace vok
