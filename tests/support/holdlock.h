// A second program that holds a table open and locked (tests/common/holdlock.cpp), for tests
// that need another process in the way.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef HOLDLOCK_PROGRAM
#error "define HOLDLOCK_PROGRAM as the path of the holdlock program"
#endif

namespace testsupport {

// The other program: holdlock over a pipe; gone when the object is.
class Holder {
  public:
    Holder(const std::filesystem::path& file, const std::string& what, int releaseMs) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            const std::string ms = std::to_string(releaseMs);
            ::execl(HOLDLOCK_PROGRAM, HOLDLOCK_PROGRAM, file.c_str(), what.c_str(), ms.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        char buf[6] = {};
        ready_ = ::read(fromChild_, buf, 6) == 6 && std::string(buf, 5) == "ready";
    }
    ~Holder() {
        ::close(toChild_);
        ::close(fromChild_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool ready() const { return ready_; }

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool ready_ = false;
};

}  // namespace testsupport
