// dbfio: file and error helpers shared by the table files (internal to the table module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace plat::table::io {

// Reports a table failure through plat::raiseError (subsystem "DBFNTX") and does not return.
[[noreturn]] void fail(int genCode, const std::string& description,
                       const std::filesystem::path& file, const std::string& operation,
                       int osCode = 0);

// Reads up to `length` bytes at `offset`; returns the count read (short only at end of file).
// Returns -1 with errno set on a read error.
std::int64_t readAt(int fd, void* buffer, std::size_t length, std::uint64_t offset);
// Writes all `length` bytes at `offset`; false with errno set on failure.
bool writeAt(int fd, const void* buffer, std::size_t length, std::uint64_t offset);

// Writes a whole file safely: a temp file beside it, fsync, rename over `path`, fsync of the
// folder. Returns errno on failure (0 on success); nothing is left behind on failure.
int writeFileAtomically(const std::filesystem::path& path, std::string_view content);

std::string upper(std::string_view s);

// A name without extension gets `ext` (".DBF", ".NTX"), as the runtime adds its own: an existing
// file of that name in any case is taken, else the name with `ext` as given.
std::filesystem::path withDefaultExtension(const std::filesystem::path& path, std::string_view ext);
// An existing file in the folder of `path` whose name equals path's name in any case, else `path`.
std::filesystem::path anyCase(const std::filesystem::path& path);

// Little-endian fields of the file headers.
inline std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void putLe32(unsigned char* p, std::uint32_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    p[3] = (v >> 24) & 0xFF;
}
inline void putLe16(unsigned char* p, std::uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}

}  // namespace plat::table::io
