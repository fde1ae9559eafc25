/*
 * Converts between program paths and host paths in both directions. hostFile repeats resolvePath
 * for as long as the error handler answers with something other than Ignore. dosFile searches the
 * mapped drives for the one whose canonical root is the longest that holds the file, and writes
 * the path under that drive.
 */
#include "common/dospath.h"

#include <string>
#include <system_error>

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
        // Any answer that returns and is not Ignore runs the lookup again.
        if (plat::raiseError(info) == plat::ErrorAction::Ignore) return {};
    }
}

std::string dosFile(const std::filesystem::path& host) {
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::weakly_canonical(host, ec);
    if (ec) return host.string();
    std::string best;
    std::size_t bestDepth = 0;
    for (const char letter : plat::mappedDrives()) {
        if (letter == 'Z') continue;  // the host root unless mapped: no name the user knows
        const auto root = plat::resolvePath(std::string(1, letter) + ":\\");
        if (!root) continue;
        const std::filesystem::path base = std::filesystem::weakly_canonical(*root, ec);
        if (ec) continue;
        const std::filesystem::path rel = file.lexically_relative(base);
        if (rel.empty() || *rel.begin() == "..") continue;
        // Depth is the length of the root's path string. With C: on /data and D: on /data/vok, a
        // file in /data/vok gets D:, the longer root.
        const std::size_t depth = base.string().size();
        if (!best.empty() && depth <= bestDepth) continue;
        std::string name = std::string(1, letter) + ":\\";
        if (rel != ".") name += rel.string();
        for (char& c : name)
            if (c == '/') c = '\\';
        best = name;
        bestDepth = depth;
    }
    return best.empty() ? host.string() : best;
}

}  // namespace vok
