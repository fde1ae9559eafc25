// Shared helpers of the NTX tests: a scratch folder, building an index and walking a whole one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/table/ntx.h"
#include "support/scratch_dir.h"

namespace ntxtest {

using testsupport::ScratchDir;

using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

inline std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// An index built by NtxFile::create from `in`, taken in the given order.
inline std::unique_ptr<plat::table::NtxFile> createFrom(const std::filesystem::path& p,
                                                        const plat::table::NtxSpec& spec,
                                                        const Entries& in) {
    std::size_t i = 0;
    return plat::table::NtxFile::create(p, spec, [&](std::string& key, std::uint32_t& recno) {
        if (i == in.size()) return false;
        key = in[i].first;
        recno = in[i].second;
        ++i;
        return true;
    });
}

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
