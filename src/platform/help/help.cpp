#include "platform/help/help.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace plat {
namespace {

// The full path of an executable found on the PATH, or "".
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest(path);
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        const std::filesystem::path full =
            std::filesystem::path(dir.empty() ? std::string_view(".") : dir) / name;
        struct stat st {};
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(full.c_str(), X_OK) == 0)
            return full.string();
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

HelpObject::HelpObject(std::string helpFile, std::string startTopic)
    : file_(std::move(helpFile)), start_(std::move(startTopic)) {}

std::vector<std::string> HelpObject::viewerCommand(const std::string& topic) const {
    std::error_code ec;
    const std::string file = std::filesystem::absolute(file_, ec).string();
    if (std::string v = onPath("kchmviewer"); !v.empty()) {
        if (topic.empty()) return {v, file};
        return {v, "-showPage", topic, file};
    }
    if (std::string v = onPath("xchm"); !v.empty()) {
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
    std::vector<char*> argv;
    for (const auto& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // The viewer runs on its own; reap it when it ends.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace plat
