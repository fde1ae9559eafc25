// Helpers for the table tests: a scratch folder and raw file access.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/error/error.h"

namespace plat::table::testing {

class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vokdbfXXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs `f` and returns the error it raised (genCode -1 when none).
inline ErrorInfo raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.info();
    }
    ErrorInfo none;
    none.genCode = -1;
    return none;
}

// Installs an error handler for the scope of a test.
class ScopedHandler {
  public:
    explicit ScopedHandler(ErrorHandler h) : old_(setErrorHandler(std::move(h))) {}
    ~ScopedHandler() { setErrorHandler(old_); }
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

  private:
    ErrorHandler old_;
};

}  // namespace plat::table::testing
