/*
 * Wraps Linux open-file-description locks through fcntl. setLock places or clears a range and
 * retries when a signal interrupts the call, while rangeFree only asks whether a write lock could
 * be placed.
 */
#include "platform/table/lock.h"

#include <fcntl.h>

#include <cerrno>

namespace plat::table {
namespace {

int setLock(int fd, short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;  // required for OFD locks
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

bool tryLockRange(int fd, off_t start, off_t length, bool exclusive) {
    return setLock(fd, exclusive ? F_WRLCK : F_RDLCK, start, length) == 0;
}

bool rangeFree(int fd, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;
    // A failed query counts as free; otherwise the kernel sets l_type to F_UNLCK when nothing
    // conflicts.
    return ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK;
}

void unlockRange(int fd, off_t start, off_t length) { setLock(fd, F_UNLCK, start, length); }

}  // namespace plat::table
