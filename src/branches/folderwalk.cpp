#include "branches/folderwalk.h"

#include <algorithm>

#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"
#include "platform/value/runtime.h"

namespace vok {
namespace {

// The subfolders of a folder as listed, "." and ".." left out.
std::vector<plat::DirEntry> subfolders(const std::string& folder) {
    std::vector<plat::DirEntry> found;
    for (plat::DirEntry& e : plat::DIRECTORY(folder + "\\", "D")) {
        if (e.attributes().find('D') == std::string::npos || e.name == "." || e.name == "..")
            continue;
        found.push_back(std::move(e));
    }
    return found;
}

// The UTF-8 name in upper case as the tree shows it: the letters the OEM code page holds upper-
// cased through it, every other character as it is.
std::string upperShown(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t len = 1;
        while (i + len < utf8.size() && (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80)
            ++len;
        const std::string_view one = utf8.substr(i, len);
        const std::string oem = plat::utf8ToOem(one);
        out += plat::oemToUtf8(oem) == one ? plat::oemToUtf8(plat::UPPER(oem)) : std::string(one);
        i += len;
    }
    return out;
}

FolderNode nodeOf(const plat::DirEntry& e, const std::string& walked, const std::string& caption) {
    FolderNode n{caption, walked + "\\" + caption, plat::oemToUtf8(caption), e.oemName()};
    if (!n.storable) n.shown = upperShown(e.hostName);
    return n;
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

        // Sorted by the upper-case names.
        std::vector<std::pair<std::string, plat::DirEntry>> entries;
        for (plat::DirEntry& e : subfolders(walked))
            entries.emplace_back(plat::UPPER(e.name), std::move(e));
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        const std::string leadsOn = plat::UPPER(target.substr(0, walked.size() + 1 + next.size()));
        FolderLevel level;
        for (const auto& [upper, e] : entries) {
            FolderNode node = nodeOf(e, walked, upper);
            if (level.next < 0 && node.storable && plat::UPPER(node.data) == leadsOn)
                level.next = static_cast<int>(level.folders.size());
            level.folders.push_back(std::move(node));
        }
        walked += "\\" + next;
        const bool matched = level.next >= 0;
        levels.push_back(std::move(level));
        // Off the drive's tree: the level just listed is as far as the tree can go.
        if (!matched) return levels;
    }

    std::vector<plat::DirEntry> entries = subfolders(walked);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    FolderLevel last;
    for (const auto& e : entries) last.folders.push_back(nodeOf(e, walked, plat::UPPER(e.name)));
    levels.push_back(std::move(last));
    return levels;
}

// Lines of a path in a message box: short enough for the box to show the path whole.
constexpr std::size_t kPathLine = 48;

std::string folderRefusal(std::string_view oemFolder, bool storable, std::string_view shown,
                          std::size_t fieldWidth) {
    const std::string ask = "\n\nBitte einen anderen Ordner wählen.";
    if (!storable) {
        return "Der Ordner\n" + plat::wrapUtf8(shown, kPathLine, '\\') +
               "\nhat Zeichen im Namen, die VOK->ZEM nicht speichern kann." + ask;
    }
    const std::string folder = plat::RTRIM(oemFolder);
    if (folder.size() <= fieldWidth) return {};
    return "Der Ordner\n" + plat::wrapUtf8(plat::oemToUtf8(folder), kPathLine, '\\') + "\nist " +
           std::to_string(folder.size()) + " Zeichen lang; das Feld fasst höchstens " +
           std::to_string(fieldWidth) + " Zeichen." + ask;
}

bool folderHoldsNothing(std::string_view folder) {
    return plat::DIRECTORY(std::string(folder) + "\\", "D").size() == 2;
}

}  // namespace vok
