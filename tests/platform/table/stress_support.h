// Helpers for the stress tests whose writer and reader processes share one block of memory:
// the block itself, the first failure as text, and a child's work run so that nothing escapes
// into the test framework's copy in the child.
// A block type S has std::atomic<bool> stop, std::atomic<int> failed and char message[512].
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace plat::table::testing {

// A zeroed S in memory that forked children share; nullptr when mmap fails.
template <class S>
S* mapShared() {
    void* p = ::mmap(nullptr, sizeof(S), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : new (p) S{};
}

template <class S>
void unmapShared(S* s) {
    ::munmap(s, sizeof(S));
}

// Keeps the first failure's text and stops every process.
template <class S>
void fail(S& s, const std::string& text) {
    if (s.failed.exchange(1) == 0) std::snprintf(s.message, sizeof s.message, "%s", text.c_str());
    s.stop = true;
}

// Runs a child's work and ends the child: 0 when it returned, 5 when it threw.
template <class S, class F>
[[noreturn]] void child(S& s, const char* who, F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        fail(s, std::string(who) + ": " + e.what());
        _exit(5);
    } catch (...) {
        fail(s, std::string(who) + ": unbekannte Ausnahme");
        _exit(5);
    }
    _exit(0);
}

}  // namespace plat::table::testing
