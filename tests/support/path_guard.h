// PATH set to the given folders for the life of the object, for tests that put stub programs
// where the code under test looks for them.
#pragma once

#include <stdlib.h>

#include <string>

namespace testsupport {

class PathGuard {
  public:
    explicit PathGuard(const std::string& path)
        : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathGuard() { setenv("PATH", old_.c_str(), 1); }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

  private:
    std::string old_;
};

}  // namespace testsupport
