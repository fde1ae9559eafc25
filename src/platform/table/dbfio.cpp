#include "platform/table/dbfio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/error/error.h"

namespace plat::table::io {

void fail(int genCode, const std::string& description, const std::filesystem::path& file,
          const std::string& operation, int osCode) {
    ErrorInfo info;
    info.subsystem = "DBFNTX";
    info.genCode = genCode;
    info.osCode = osCode;
    info.description = description;
    info.filename = file.string();
    info.operation = operation;
    raiseError(info);
    throw RuntimeError(info);  // raiseError returns only for Retry/Ignore, which are not offered
}

std::int64_t readAt(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool writeAt(int fd, const void* buffer, std::size_t length, std::uint64_t offset) {
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, in + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int writeFileAtomically(const std::filesystem::path& path, std::string_view content) {
    std::random_device rd;
    const std::filesystem::path temp =
        path.parent_path() / (path.filename().string() + ".tmp" + std::to_string(rd() % 1000000));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int err = 0;
    if (!writeAt(fd, content.data(), content.size(), 0) || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return err;
    }
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

std::filesystem::path anyCase(const std::filesystem::path& path) {
    std::error_code ec;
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
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace plat::table::io
