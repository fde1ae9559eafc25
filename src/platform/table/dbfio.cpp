/*
 * Error reporting and name lookup for the table files: fail() packs its arguments into an
 * ErrorInfo for raiseFatal under the subsystem "DBFNTX", and the name helpers find an existing
 * file whose name matches in any letter case.
 */
#include "platform/table/dbfio.h"

#include "platform/error/error.h"

namespace plat::table::io {

void fail(int genCode, const std::string& description, const std::filesystem::path& file,
          const std::string& operation, int osCode, const std::string& unchanged) {
    ErrorInfo info;
    info.subsystem = "DBFNTX";
    info.genCode = genCode;
    info.osCode = osCode;
    info.description = description;
    info.filename = file.string();
    info.operation = operation;
    info.unchanged = unchanged;
    raiseFatal(info);
}

std::filesystem::path anyCase(const std::filesystem::path& path) {
    std::error_code ec;
    // An existing exact name wins without listing the folder; on a failed listing the error_code
    // overload yields no entries, so `path` comes back as given.
    if (std::filesystem::exists(path, ec)) return path;
    const std::string name = upper(path.filename().string());
    const std::filesystem::path dir = path.parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        if (upper(entry.path().filename().string()) == name) return dir / entry.path().filename();
    }
    return path;
}

std::filesystem::path withDefaultExtension(const std::filesystem::path& path,
                                           std::string_view ext) {
    if (path.has_extension() || !path.has_filename()) return path;
    std::filesystem::path p = path;
    p += std::string(ext);
    return anyCase(p);
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Only ASCII a to z change; every other byte, including those of multi-byte characters,
        // passes through unchanged.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace plat::table::io
