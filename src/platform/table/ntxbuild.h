// ntxbuild: the bulk build of a new NTX file (internal to the table module; NtxFile::create is
// the public entry).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/table/ntx.h"

namespace plat::table::ntx {

// Collects (key, recno) pairs from `next`, sorts them (equal keys in record order; with
// spec.unique only the first of each key), bulk-loads the tree into a temporary file beside
// `path`, fsyncs it and renames it over `path` (file.h's TempFile). Failures throw IoFailure;
// the target is then untouched. Temporary files that builds of earlier versions left beside
// `path` ("<name>.XXXXXX", an hour old) are removed first.
// REQUIRES: spec.keySize 1..256, spec.keyExpr at most 255 bytes.
void buildIndexFile(const std::filesystem::path& path, const NtxSpec& spec,
                    const std::function<bool(std::string& key, std::uint32_t& recno)>& next);

}  // namespace plat::table::ntx
