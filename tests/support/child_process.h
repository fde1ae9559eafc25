// Another program for a test that needs a second process in the way: started with a pipe on its
// standard input and output, waited for until it prints its "ready" line. Closing its input is
// the sign for it to end; the object waits for it when it goes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildProcess {
  public:
    // Starts program with args and waits at most readyMs for its line "ready".
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 int readyMs = 30000) {
        int in[2], out[2];
        if (::pipe(in) != 0) return;
        if (::pipe(out) != 0) {
            closeBoth(in);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        if (pid_ > 0) ready_ = readLine(out[0], readyMs) == "ready";
        ::close(out[0]);
    }
    ~ChildProcess() {
        if (toChild_ >= 0) ::close(toChild_);
        wait();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True once the program said "ready".
    bool ready() const { return ready_; }
    // Sends sig to the program.
    void kill(int sig) const {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // Waits until the program has ended; its wait status (-1 when it never ran).
    int wait() {
        if (pid_ > 0) {
            ::waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
        return status_;
    }

  private:
    static void closeBoth(int fds[2]) {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // The first line that fd gives within ms, without its line break; "" at the end or time-out.
    static std::string readLine(int fd, int ms) {
        std::string line;
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, ms) == 1 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
        return c == '\n' ? line : std::string();
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int status_ = -1;
    bool ready_ = false;
};

}  // namespace testsupport
