#include "frame/instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file/file.h"

namespace vok {
namespace {

// A few rounds cover a marker removed or replaced by another start between two steps.
constexpr int kAttempts = 5;

struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) ::close(fd);
    }
};

struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, whatever its length
    return lock;
}

// True when a running program holds a lock on the file behind fd, whatever fd was opened for;
// also when that cannot be told.
bool heldByAnyone(int fd) {
    struct flock probe = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;
    return probe.l_type != F_UNLCK;
}

// True when `path` still names the file behind fd.
bool namesFile(const std::string& path, int fd) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::string userName(uid_t uid) {
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return "Nr. " + std::to_string(uid);
}

}  // namespace

InstanceMarker::~InstanceMarker() {
    if (fd_ >= 0) ::close(fd_);
}

// A marker we may not open for writing. Returns the result when it cannot be taken; otherwise
// nullopt with fd a descriptor open for writing, or -1 to create the marker anew.
std::optional<InstanceMarker::Result> InstanceMarker::takeOver(const std::string& path, int& fd) {
    fd = -1;
    const Closer reader{plat::file::openRegular(path, O_RDONLY | O_NOFOLLOW)};
    if (reader.fd < 0) {
        if (errno == ENOENT) return std::nullopt;  // gone meanwhile
        struct stat st {};
        if (errno != EACCES || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Result::Taken;  // a link or anything else that is no plain file
        owner_ = userName(st.st_uid);
        return Result::Unchecked;
    }
    struct stat st {};
    if (::fstat(reader.fd, &st) != 0 || st.st_nlink > 1) return Result::Taken;
    if (heldByAnyone(reader.fd)) return Result::Taken;
    if (st.st_uid == ::geteuid()) {
        // Our own, left read-only: it gets its write permission back (the attributes' reset to
        // archive only; the hidden attribute has no counterpart here).
        if (::fchmod(reader.fd, (st.st_mode & 07777) | S_IWUSR) != 0) return Result::Taken;
        fd = plat::file::openRegular(path, O_RDWR | O_NOFOLLOW);
        return fd >= 0 || errno == ENOENT ? std::nullopt : std::optional(Result::Taken);
    }
    // Another user's, held by nobody: removed, so that it can be created anew.
    if (!namesFile(path, reader.fd) || ::unlink(path.c_str()) == 0 || errno == ENOENT)
        return std::nullopt;
    if (errno == EROFS) return Result::NotWritable;
    owner_ = userName(st.st_uid);
    return Result::Stranded;  // a folder with the sticky bit, or one we may not write
}

InstanceMarker::Result InstanceMarker::acquire(const std::string& path) {
    if (fd_ >= 0) return Result::Held;
    owner_.clear();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = plat::file::createFile(path, false);
        if (fd < 0 && errno == EACCES) {
            if (const std::optional<Result> refused = takeOver(path, fd)) return *refused;
            if (fd < 0) continue;
        }
        if (fd < 0) {
            // Something under the name that we cannot take (a link, a folder, a file with other
            // names) is a foreign marker; a name the folder does not let us create is the
            // folder's.
            struct stat st {};
            return ::lstat(path.c_str(), &st) == 0 ? Result::Taken : Result::NotWritable;
        }
        struct flock lock = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            ::close(fd);
            return Result::Taken;
        }
        // Another start may have taken the marker over (removed it) between our open and lock.
        if (!namesFile(path, fd)) {
            ::close(fd);
            continue;
        }
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return Result::NotWritable;
        }
        // Every user must be able to read the marker to see that no program holds it any more;
        // a killed run's marker is then another user's to take over, whatever our umask was.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())
            (void)::fchmod(fd, (st.st_mode & 07777) | S_IRUSR | S_IRGRP | S_IROTH);
        fd_ = fd;
        path_ = path;
        return Result::Held;
    }
    return Result::Taken;
}

void InstanceMarker::release() {
    if (fd_ < 0) return;
    // Deleted while still locked, so no other instance can take a file that is about to go.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace vok
