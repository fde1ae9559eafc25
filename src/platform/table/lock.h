// lock: byte-range locks on table files, laid out as lock mode 1 with lock offset 1.
//
// Stands in for the table engine's record and file locks. The layout is the one every program
// sharing the tables must use:
//  - record lock: the single byte at 1 + record number;
//  - file lock:   1,000,000,000 bytes from offset 2 (covers every record byte, so a file lock and
//                 any record lock of another holder exclude each other);
//  - open lock:   byte 0, outside both ranges. Every shared or read-only opener holds a read lock
//                 on it, an exclusive opener a write lock, so an exclusive open and any other open
//                 of the same file exclude each other.
// Locks are Linux open-file-description locks (F_OFD_SETLK): they belong to one open of the file,
// so two opens in the same process exclude each other as two programs do, and they vanish with
// the descriptor. No call ever waits.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace plat::table {

inline constexpr off_t kLockOffset = 1;
inline constexpr off_t kFileLockStart = kLockOffset + 1;
inline constexpr off_t kFileLockLength = 1'000'000'000;
inline constexpr off_t kOpenLockByte = 0;

inline off_t recordLockByte(std::uint32_t recno) { return kLockOffset + recno; }

// Tries to lock [start, start + length) on fd: a write lock when `exclusive`, else a read lock.
// Returns false when another open of the file holds a conflicting lock (or the system refuses).
// REQUIRES: fd open for writing when `exclusive`.
bool tryLockRange(int fd, off_t start, off_t length, bool exclusive);

// True when no other open of the file holds any lock inside [start, start + length): a test that
// holds nothing, for a descriptor that cannot take a write lock (a file we may not write). A
// system that cannot test locks counts as free.
bool rangeFree(int fd, off_t start, off_t length);

// Releases whatever this open holds inside [start, start + length).
void unlockRange(int fd, off_t start, off_t length);

}  // namespace plat::table
