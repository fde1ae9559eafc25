// shell: starting another program.
//
// Stands in for the command interpreter that the original system started with RUNSHELL. Here a
// program is started directly with an argument vector: no shell runs, so nothing in an argument
// (blanks, "&", quotes, "$") is ever interpreted.
// Contract:
//  - argv[0] without "/" is looked up on the PATH (as execvp does, an empty entry meaning the
//    current folder); with "/" it is taken as it stands.
//  - The program runs on its own; the caller never has to wait for it. A Process that is dropped
//    while its program still runs leaves it running and reaps it when it ends (no zombies).
//  - Failure is reported, never swallowed: a program that is not there, or cannot be executed,
//    comes back as NotFound or Failed with the errno; an early exit can be asked for with poll().
//  - Thread-safe; keeps no state beyond the Process objects.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The full path of an executable file named `name` on the PATH, or "" when there is none.
std::string findOnPath(std::string_view name);

enum class StartStatus {
    Started,   // the program runs (or already ran)
    NotFound,  // no such program (on the PATH)
    Failed,    // it is there but could not be started (not executable, no memory, ...)
};

// One started program.
class Process {
  public:
    // Starts argv[0] with the arguments argv[1..]. REQUIRES: argv not empty.
    static Process start(const std::vector<std::string>& argv);

    Process(Process&& other) noexcept;
    Process& operator=(Process&&) = delete;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // A program still running is left to run and reaped in the background.
    ~Process();

    StartStatus status() const { return status_; }
    bool started() const { return status_ == StartStatus::Started; }
    // The errno of a failed start (0 when started).
    int error() const { return error_; }

    // The exit code once the program has ended (128 + the signal number when a signal ended
    // it), nullopt while it runs. Never waits. REQUIRES: started().
    std::optional<int> poll();

  private:
    Process(StartStatus status, int error, int pid) : status_(status), error_(error), pid_(pid) {}
    StartStatus status_;
    int error_;
    int pid_;  // -1 once reaped (or never started)
    std::optional<int> exitCode_;
};

}  // namespace plat
