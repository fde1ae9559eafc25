// dbfio: error and name helpers shared by the table files (internal to the table module). Byte
// order, reads, writes and safe file writing are the file module's (platform/file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace plat::table::io {

// Reports a table failure through plat::raiseError (subsystem "DBFNTX") and does not return.
// `unchanged`: what stayed as it was (ErrorInfo::unchanged).
[[noreturn]] void fail(int genCode, const std::string& description,
                       const std::filesystem::path& file, const std::string& operation,
                       int osCode = 0, const std::string& unchanged = {});

std::string upper(std::string_view s);

// A name without extension gets `ext` (".DBF", ".NTX"), as the runtime adds its own: an existing
// file of that name in any case is taken, else the name with `ext` as given.
std::filesystem::path withDefaultExtension(const std::filesystem::path& path, std::string_view ext);
// An existing file in the folder of `path` whose name equals path's name in any case, else `path`.
std::filesystem::path anyCase(const std::filesystem::path& path);

}  // namespace plat::table::io
