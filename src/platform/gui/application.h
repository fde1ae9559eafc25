// application: the end of the program.
//
// Stands in for the runtime's QUIT and its exit procedure. endProgram() runs the exit
// procedures (newest first), then ends the process at once with the code; the windows are not
// torn down one by one. Tests replace the final step with setEndHook() (for example with one
// that throws), so that a program end can be observed in-process.
#pragma once

#include <functional>

namespace plat {

// Registered once per concern (the table engine commits and closes its tables here).
void addExitProcedure(std::function<void()> fn);

// Runs the exit procedures and ends the process. Does not return (unless a hook returns).
[[noreturn]] void endProgram(int code = 0);

// Replaces the process end; an empty hook restores it. The hook may throw; if it returns, the
// process ends anyway.
void setEndHook(std::function<void(int code)> hook);

}  // namespace plat
