// Helpers for the stress tests whose writer and reader processes share one block of memory:
// the block itself, the first failure as text, and a child's work run so that nothing escapes
// into the test framework's copy in the child.
// A block type S has std::atomic<bool> stop, std::atomic<int> failed, char message[512] and an
// atomic count of finished walks.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/table/workarea.h"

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

// One walk over the index from the top, stopping early when told to; keys must come in order.
// Returns the entries seen.
template <class S>
std::uint32_t walkInOrder(S& s, WorkArea& a) {
    std::uint32_t seen = 0;
    std::string last;
    for (a.goTop(); !a.eof() && !s.stop; a.skip(1)) {
        const std::string_view k = a.orderKey();
        if (k < last) fail(s, "Leser: Schlüssel außer der Reihe");
        last.assign(k);
        ++seen;
    }
    return seen;
}

// Waits for the children; each must have ended cleanly, or because another process failed
// first (its text is then in the block). No failure and at least one walk.
template <class S>
void reapChildren(S& s, const std::vector<pid_t>& children) {
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || s.failed))
            << "child " << pid << " status " << status;
    }
    EXPECT_EQ(s.failed.load(), 0) << s.message;
    EXPECT_GT(s.walks.load(), 0u);
}

}  // namespace plat::table::testing
