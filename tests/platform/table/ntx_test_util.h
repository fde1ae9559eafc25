// Shared helpers of the NTX tests: a scratch folder and a walk over a whole index.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/table/ntx.h"

namespace ntxtest {

class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ntxtest.XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

inline Entries walkForward(plat::table::NtxFile& f) {
    Entries out;
    for (f.goTop(); !f.eof(); f.skip(1)) out.emplace_back(std::string(f.key()), f.recno());
    return out;
}

inline Entries walkBackward(plat::table::NtxFile& f) {
    Entries out;
    f.goBottom();
    if (f.eof()) return out;
    do {
        out.emplace_back(std::string(f.key()), f.recno());
    } while (f.skip(-1) == -1);
    return out;
}

}  // namespace ntxtest
