// callchain: the names of the program routines that are running, for error reports.
//
// Stands in for the runtime's PROCNAME()/PROCLINE() call stack. A routine that wants to appear in
// an error report's call chain opens a CallScope with its name; the scopes of a thread nest like
// the calls. Cheap enough for every dialog and start-up routine; not meant for inner loops.
#pragma once

#include <string>
#include <vector>

namespace plat {

class CallScope {
  public:
    explicit CallScope(const char* name);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
};

// The calling thread's chain, innermost first ("DBFILES", "MAIN").
std::vector<std::string> callChain();

}  // namespace plat
