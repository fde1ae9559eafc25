#include "platform/help/help.h"

#include <filesystem>

#include "platform/shell/shell.h"

namespace plat {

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
        arg.append(file).append("#xchm:/").append(topic);
        return {v, arg};
    }
    return {};
}

bool HelpObject::showHelp(const std::string& topic) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file_, ec)) return false;
    const std::vector<std::string> cmd = viewerCommand(topic.empty() ? start_ : topic);
    if (cmd.empty()) return false;
    // The viewer runs on its own; the process object reaps it when it ends.
    return Process::start(cmd).started();
}

}  // namespace plat
