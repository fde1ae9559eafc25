/*
 * Keeps exit procedures and one end hook in mutex-guarded globals. endProgram copies both under
 * the lock, runs the procedures newest first, calls the hook, flushes stdio and ends the process
 * at once.
 */
#include "platform/gui/application.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {
namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gExitProcs;
std::function<void(int)> gEndHook;
}  // namespace

void addExitProcedure(std::function<void()> fn) {
    std::lock_guard lock(gMutex);
    gExitProcs.push_back(std::move(fn));
}

void setEndHook(std::function<void(int)> hook) {
    std::lock_guard lock(gMutex);
    gEndHook = std::move(hook);
}

void endProgram(int code) {
    std::vector<std::function<void()>> procs;
    std::function<void(int)> hook;
    {
        std::lock_guard lock(gMutex);
        // The copies let procedures and the hook run unlocked, so one that calls addExitProcedure
        // or setEndHook does not block on the mutex.
        procs = gExitProcs;
        hook = gEndHook;
    }
    for (auto it = procs.rbegin(); it != procs.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            // The end goes on: a failing exit procedure must not keep the program alive.
        }
    }
    if (hook) hook(code);
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace plat
