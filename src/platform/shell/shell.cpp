/*
 * Starts other programs from an argument vector, looking up a bare name along PATH, and follows
 * each child by its pid until it is reaped. Process::start resolves argv[0], spawns it with this
 * process's environment and maps spawn errors to NotFound or Failed. poll reaps without blocking
 * and keeps the exit code. The destructor hands an unreaped pid to a detached waiting thread. pid_
 * is -1 once reaped or moved from, and both poll and the destructor check that.
 */
#include "platform/shell/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace plat {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // For example, a child ended by SIGTERM (15) gives 143; -1 means neither an exit nor a signal.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::string findOnPath(std::string_view name) {
    if (name.empty()) return {};
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string_view rest(path);
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        std::string full;
        full.reserve(dir.size() + name.size() + 2);
        // An empty entry stands for the current folder, so PATH "/bin::/usr/bin" tries "./name"
        // second.
        full.append(dir.empty() ? std::string_view(".") : dir).append("/").append(name);
        if (isExecutableFile(full)) return full;
        // The last entry has no colon; substr with npos already took all of it.
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

Process Process::start(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return Process(StartStatus::NotFound, ENOENT, -1);
    std::string program = argv[0];
    // A name containing "/" is used as given, even when relative.
    if (program.find('/') == std::string::npos) {
        program = findOnPath(program);
        if (program.empty()) return Process(StartStatus::NotFound, ENOENT, -1);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // posix_spawn reports a failing exec through its result, so a start never fails silently.
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
    // Only ENOENT and ENOTDIR count as not found; every other nonzero error is Failed.
    if (err == ENOENT || err == ENOTDIR) return Process(StartStatus::NotFound, err, -1);
    if (err != 0) return Process(StartStatus::Failed, err, -1);
    return Process(StartStatus::Started, 0, pid);
}

Process::Process(Process&& other) noexcept
    : status_(other.status_), error_(other.error_), pid_(other.pid_), exitCode_(other.exitCode_) {
    other.pid_ = -1;
}

Process::~Process() {
    if (pid_ <= 0) return;
    const int pid = pid_;
    // The detached thread blocks in waitpid so the child is reaped without the destructor waiting.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::optional<int> Process::poll() {
    if (exitCode_) return exitCode_;
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return std::nullopt;
    pid_ = -1;
    // A waitpid failure other than EINTR records -1, so no later call waits on this pid.
    exitCode_ = r > 0 ? exitCodeOf(status) : -1;
    return exitCode_;
}

}  // namespace plat
