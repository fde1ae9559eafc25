#include "frame/instance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file/file.h"
#include "platform/fs/fs.h"

namespace vok {

InstanceMarker::~InstanceMarker() {
    if (fd_ >= 0) ::close(fd_);
}

InstanceMarker::Result InstanceMarker::acquire(const std::string& path) {
    if (fd_ >= 0) return Result::Held;
    int fd = plat::file::createFile(path, false);
    struct stat st {};
    const bool there = ::lstat(path.c_str(), &st) == 0;
    if (fd < 0 && errno == EACCES && there && S_ISREG(st.st_mode)) {
        // A marker left read-only by an earlier run must be re-creatable. (The hidden attribute
        // has no counterpart here.)
        plat::SETFATTR(path, plat::fattr::kArchive);
        fd = plat::file::createFile(path, false);
    }
    if (fd < 0) {
        // Something under the name that we cannot take (a link, a folder, another user's
        // marker) is a foreign marker; a name the folder does not let us create is the folder's.
        return there ? Result::Taken : Result::NotWritable;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, whatever its length
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return Result::Taken;
    }
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return Result::NotWritable;
    }
    fd_ = fd;
    path_ = path;
    return Result::Held;
}

void InstanceMarker::release() {
    if (fd_ < 0) return;
    // Deleted while still locked, so no other instance can take a file that is about to go.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace vok
