// A second program that holds a table open and locked (tests/common/holdlock.cpp), for tests
// that need another process in the way.
#pragma once

#include <filesystem>
#include <string>

#include "support/child_process.h"

#ifndef HOLDLOCK_PROGRAM
#error "define HOLDLOCK_PROGRAM as the path of the holdlock program"
#endif

namespace testsupport {

// The other program: holdlock on file, holding what ("r<recno>" or "f") and letting go after
// releaseMs (never when negative); gone when the object is.
class Holder {
  public:
    Holder(const std::filesystem::path& file, const std::string& what, int releaseMs)
        : child_(HOLDLOCK_PROGRAM, {file.string(), what, std::to_string(releaseMs)}) {}
    bool ready() const { return child_.ready(); }

  private:
    ChildProcess child_;
};

}  // namespace testsupport
