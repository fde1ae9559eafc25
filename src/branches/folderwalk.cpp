#include "branches/folderwalk.h"

#include <algorithm>

#include "platform/fs/fs.h"
#include "platform/value/runtime.h"

namespace vok {
namespace {

// The subfolder names of a folder as listed, "." and ".." left out.
std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> names;
    for (const plat::DirEntry& e : plat::DIRECTORY(folder + "\\", "D")) {
        if (e.attributes().find('D') == std::string::npos || e.name == "." || e.name == "..")
            continue;
        names.push_back(e.name);
    }
    return names;
}

}  // namespace

std::vector<FolderLevel> walkToFolder(std::string_view drive, std::string_view target) {
    std::vector<FolderLevel> levels;
    std::string walked(drive);
    const std::string wanted = plat::UPPER(target);
    while (plat::UPPER(walked) != wanted) {
        if (target.size() <= walked.size() + 1) break;
        const std::string_view rest = target.substr(walked.size() + 1);
        const std::string next(rest.substr(0, rest.find('\\')));
        if (next.empty()) break;

        std::vector<std::string> names = subfolders(walked);
        for (auto& n : names) n = plat::UPPER(n);
        std::sort(names.begin(), names.end());
        const std::string leadsOn = plat::UPPER(target.substr(0, walked.size() + 1 + next.size()));
        FolderLevel level;
        for (const auto& n : names) {
            const std::string path = walked + "\\" + n;
            if (level.next < 0 && plat::UPPER(path) == leadsOn)
                level.next = static_cast<int>(level.folders.size());
            level.folders.push_back({n, path});
        }
        walked += "\\" + next;
        const bool matched = level.next >= 0;
        levels.push_back(std::move(level));
        // Off the drive's tree: the level just listed is as far as the tree can go.
        if (!matched) return levels;
    }

    std::vector<std::string> names = subfolders(walked);
    std::sort(names.begin(), names.end());
    FolderLevel last;
    for (const auto& n : names) {
        const std::string upper = plat::UPPER(n);
        last.folders.push_back({upper, walked + "\\" + upper});
    }
    levels.push_back(std::move(last));
    return levels;
}

bool folderHoldsNothing(std::string_view folder) {
    return plat::DIRECTORY(std::string(folder) + "\\", "D").size() == 2;
}

}  // namespace vok
