#include "frame/instance.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/fs/fs.h"

namespace vok {

InstanceMarker::~InstanceMarker() {
    if (fd_ >= 0) ::close(fd_);
}

bool InstanceMarker::acquire(const std::string& path) {
    if (fd_ >= 0) return true;
    // A marker left hidden by an earlier run must be re-creatable.
    plat::SETFATTR(path, plat::fattr::kArchive);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, whatever its length
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    plat::SETFATTR(path, plat::fattr::kHidden);
    fd_ = fd;
    path_ = path;
    return true;
}

void InstanceMarker::release() {
    if (fd_ < 0) return;
    // Deleted while still locked, so no other instance can take a file that is about to go.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace vok
