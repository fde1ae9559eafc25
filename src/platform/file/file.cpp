/*
 * Opens, reads and writes host files through POSIX calls, and replaces files atomically. TempFile
 * creates a hidden name beside the target, AtomicWriter buffers data into it, and commit syncs it,
 * renames it over the target and syncs the directory. Temporary names carry the process id and a
 * counter, so leftovers of processes that no longer run can be removed. keepRegular accepts only
 * regular files and truncates only after its checks.
 */
#include "platform/file/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

namespace plat::file {
namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr std::time_t kStaleAfter = 60;  // seconds untouched

// The byte limit for new AtomicWriters; -1 means none.
std::atomic<long long> gFailAfter{-1};
// Atomic and shared, so two temporary names of one process always differ.
std::atomic<unsigned> gCounter{0};

struct Split {
    std::string dir;
    std::string base;
};

// "a" gives {".","a"}, "/a" gives {"/","a"}, and "d/" gives an empty base.
Split split(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

void syncFolder(const std::string& dir) {
    // Makes a rename or unlink in dir survive a crash; failures are ignored.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}

// The target name and process id of a temporary name ("." base "." pid "." n ".tmp"); pid 0
// when the name is not one.
struct TempName {
    std::string_view base;
    pid_t pid = 0;
};

bool allDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TempName parseTemp(std::string_view name) {
    // Example: ".kj.dbf.1234.7.tmp" gives pid 1234 and base "kj.dbf"; both splits search from the
    // right, so dots inside the base are kept.
    if (!name.starts_with('.') || !name.ends_with(".tmp")) return {};
    std::string_view rest = name.substr(1, name.size() - 5);  // base "." pid "." n
    const std::size_t counterDot = rest.rfind('.');
    if (counterDot == std::string_view::npos || !allDigits(rest.substr(counterDot + 1))) return {};
    rest = rest.substr(0, counterDot);
    const std::size_t pidDot = rest.rfind('.');
    if (pidDot == std::string_view::npos || pidDot == 0) return {};
    const std::string_view digits = rest.substr(pidDot + 1);
    // Nine digits at most, so the number fits pid_t.
    if (!allDigits(digits) || digits.size() > 9) return {};
    long long pid = 0;
    for (char c : digits) pid = pid * 10 + (c - '0');
    return {rest.substr(0, pidDot), static_cast<pid_t>(pid)};
}

// Removes the stale temporary files in `dir`: those of `base` only, or of any target when
// `base` is empty. Returns how many.
int removeStale(const std::string& dir, std::string_view base) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return 0;
    // Gathered first and unlinked after closedir, so the directory does not change during readdir.
    std::vector<std::string> stale;
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const TempName t = parseTemp(e->d_name);
        if (t.pid <= 0 || t.pid == ::getpid() || (!base.empty() && t.base != base)) continue;
        // Still running, or not ours to ask: a process id in use keeps its files, whichever
        // program has it now.
        if (::kill(t.pid, 0) == 0 || errno != ESRCH) continue;
        const std::string path = join(dir, e->d_name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // A file touched within kStaleAfter seconds is kept even if its process is gone.
        if (now - st.st_mtime < kStaleAfter) continue;
        stale.push_back(path);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& p : stale) removed += ::unlink(p.c_str()) == 0 ? 1 : 0;
    return removed;
}

// True when `flags` open a file to change it in place.
bool writesInPlace(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0; }

// The descriptor when it is a regular file, and for writing one with no other name (O_NONBLOCK
// taken off again unless `flags` asked for it); otherwise closed, and -1 with errno.
int keepRegular(int fd, int flags) {
    if (fd < 0) return -1;
    struct stat st {};
    int err = 0;
    // The first failing check wins; truncation comes only after the file proved regular and singly
    // linked.
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
    } else if (writesInPlace(flags) && st.st_nlink > 1) {
        // Written in place, the file would change under its other names too.
        err = EMLINK;
    } else if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) {
        err = errno;
    } else if ((flags & O_NONBLOCK) == 0) {
        // O_NONBLOCK served only the open; it is cleared unless asked for.
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) err = errno;
    }
    // Closed before errno is set, so close cannot overwrite the saved error.
    if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

int openRegular(const std::string& path, int flags) {
    // O_NONBLOCK: opening a FIFO without a writer would wait for one. O_TRUNC waits until the
    // file is known to be one that may be emptied.
    const int open = (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC;
    return keepRegular(::open(path.c_str(), open), flags);
}

int createFile(const std::string& path, bool exclusive) {
    // O_NOFOLLOW refuses a symbolic link; keepRegular gets flags without O_NONBLOCK, so it clears
    // it.
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | (exclusive ? O_EXCL : 0);
    return keepRegular(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, kNewFileMode), flags);
}

std::int64_t readAt(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    // Loops over short reads and EINTR; a count below length means end of file.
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
        // Zero progress is reported as ENOSPC rather than looping forever.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

int TempFile::create(const std::string& target) {
    removeStaleTemps(target);
    const Split s = split(target);
    target_ = target;
    // The name lies in the target's directory. Up to 100 counter values are tried on EEXIST; any
    // other error returns at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = join(s.dir, "." + s.base + "." + std::to_string(::getpid()) + "." +
                                                 std::to_string(gCounter++) + ".tmp");
        fd_ = createFile(name, true);
        if (fd_ >= 0) {
            path_ = name;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int TempFile::commit() {
    int err = 0;
    struct stat old {};
    // Keeps an existing target's permission bits.
    if (::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd_, old.st_mode & 07777);
    // Synced before the rename, so the target never names unwritten data; the first error of fsync
    // and close is kept.
    if (::fsync(fd_) != 0) err = errno;
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    if (err == 0 && ::rename(path_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) return err;  // the destructor removes the temporary file
    path_.clear();
    syncFolder(split(target_).dir);
    return 0;
}

// The test limit is read once here. A failed create stays in error_, so later writes fail and
// commit returns it.
AtomicWriter::AtomicWriter(const std::string& target) : failAfter_(gFailAfter.load()) {
    error_ = tmp_.create(target);
}

bool AtomicWriter::writeOut(std::string_view data) {
    std::size_t limit = data.size();
    if (failAfter_ >= 0) {
        // Example: limit 100, 90 written, 30 given: 10 bytes go out, then ENOSPC.
        const long long left =
            std::max<long long>(failAfter_ - static_cast<long long>(written_), 0);
        limit = std::min(limit, static_cast<std::size_t>(left));
    }
    if (!writeAt(tmp_.fd(), data.data(), limit, written_)) {
        error_ = errno;
        return false;
    }
    written_ += limit;
    if (limit < data.size()) {
        error_ = ENOSPC;
        return false;
    }
    return true;
}

bool AtomicWriter::write(std::string_view data) {
    if (error_ != 0) return false;
    // Data that overflows the buffer first flushes it, then goes out directly if it alone fills a
    // buffer.
    if (buffer_.size() + data.size() <= kBufferSize) {
        buffer_.append(data);
        return true;
    }
    if (!buffer_.empty()) {
        const bool ok = writeOut(buffer_);
        buffer_.clear();
        if (!ok) return false;
    }
    if (data.size() >= kBufferSize) return writeOut(data);
    buffer_.append(data);
    return true;
}

int AtomicWriter::commit() {
    if (error_ != 0) return error_;
    if (!buffer_.empty()) {
        const bool ok = writeOut(buffer_);
        buffer_.clear();
        if (!ok) return error_;
    }
    error_ = tmp_.commit();
    return error_;
}

int writeFileAtomic(const std::string& hostPath, std::string_view data) {
    AtomicWriter out(hostPath);
    // A write failure stays in error_, which commit returns.
    out.write(data);
    return out.commit();
}

int removeFile(const std::string& path) {
    // A file already gone counts as removed.
    if (::unlink(path.c_str()) != 0) return errno == ENOENT ? 0 : errno;
    syncFolder(split(path).dir);
    return 0;
}

int removeStaleTemps(const std::string& target) {
    const Split s = split(target);
    return s.base.empty() ? 0 : removeStale(s.dir, s.base);
}

int removeStaleTempsIn(const std::string& dir) { return removeStale(dir, {}); }

namespace testing {
void failAtomicWritesAfter(std::optional<std::size_t> bytes) {
    gFailAfter.store(bytes ? static_cast<long long>(*bytes) : -1);
}
}  // namespace testing

}  // namespace plat::file
