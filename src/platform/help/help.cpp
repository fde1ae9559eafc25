/*
 * Shows a help topic in one of two ways. The first is a .chm viewer found on the PATH, started as
 * its own process. If no viewer can be used, the topic's HTML page is handed to the registered
 * page viewer. pageViewer() keeps that viewer in a function-local static, so setPageViewer and
 * showHelp share one instance. showHelp tries viewerCommand first and pageOf second.
 */
#include "platform/help/help.h"

#include <cctype>
#include <filesystem>
#include <utility>

#include "platform/shell/shell.h"

namespace plat {

namespace {

PageViewer& pageViewer() {
    static PageViewer viewer;
    return viewer;
}

std::string lower(std::string s) {
    // Casts to unsigned char first, because a negative char is not valid input for std::tolower.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A file of that name (without case) in the folder, or empty.
std::filesystem::path findIn(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ec;
    // The error_code overload turns a missing or unreadable folder into an empty loop instead of
    // an exception, so findIn then yields an empty path.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && lower(entry.path().filename().string()) == lower(name))
            return entry.path();
    }
    return {};
}

}  // namespace

PageViewer setPageViewer(PageViewer viewer) {
    return std::exchange(pageViewer(), std::move(viewer));
}

std::filesystem::path HelpObject::pageOf(const std::string& topic) const {
    // Drops the anchor, so 'vok2zem.html#neu' looks for 'vok2zem.html'. A page with a slash is
    // refused, so the page stays a plain name inside the two folders.
    const std::string page = topic.substr(0, topic.find('#'));
    if (page.empty() || page.find('/') != std::string::npos) return {};
    std::error_code ec;
    const std::filesystem::path beside = std::filesystem::absolute(file_, ec).parent_path();
    if (auto p = findIn(beside, page); !p.empty()) return p;
    // /proc/self/exe links to the running executable. If it cannot be read, only the help file's
    // folder has been searched.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return findIn(exe.parent_path(), page);
    return {};
}

HelpObject::HelpObject(std::string helpFile, std::string startTopic)
    : file_(std::move(helpFile)), start_(std::move(startTopic)) {}

std::vector<std::string> HelpObject::viewerCommand(const std::string& topic) const {
    std::error_code ec;
    const std::string file = std::filesystem::absolute(file_, ec).string();
    if (std::string v = findOnPath("kchmviewer"); !v.empty()) {
        if (topic.empty()) return {v, file};
        return {v, "-showPage", topic, file};
    }
    if (std::string v = findOnPath("xchm"); !v.empty()) {
        if (topic.empty()) return {v, file};
        std::string arg = "file:";
        // xchm takes one URL-like argument. For file /h/a.chm and topic x.html it is
        // file:/h/a.chm#xchm:/x.html.
        arg.append(file).append("#xchm:/").append(topic);
        return {v, arg};
    }
    return {};
}

bool HelpObject::showHelp(const std::string& topic) {
    const std::string wanted = topic.empty() ? start_ : topic;
    std::error_code ec;
    // When the .chm is not on disk, no viewer is looked for, and a missing help file goes straight
    // to the HTML page.
    const std::vector<std::string> cmd = std::filesystem::is_regular_file(file_, ec)
                                             ? viewerCommand(wanted)
                                             : std::vector<std::string>{};
    if (cmd.empty()) {
        const std::filesystem::path page = pageOf(wanted);
        if (page.empty() || !pageViewer()) return false;
        const size_t hash = wanted.find('#');
        // For 'vok2zem.html#neu' the anchor passed is 'neu'. Without '#' it is empty, which means
        // the top of the page.
        return pageViewer()(page, hash == std::string::npos ? "" : wanted.substr(hash + 1));
    }
    // The viewer runs on its own; the process object reaps it when it ends.
    return Process::start(cmd).started();
}

}  // namespace plat
