// file: the file plumbing every module that writes files shares.
//
// Contract:
//  - New files: one permission rule. They are created through createFile() with mode 0666, so
//    the kernel takes the process umask off; nothing reads or changes the umask (other threads
//    create files at the same time). A file that replaces another keeps the old one's bits (not
//    a link's: a link that is replaced gives the new file the rule's bits).
//  - Files created by name never follow a symbolic link there: a link under the name is refused
//    (ELOOP), never written through; a rename replaces the link itself.
//  - Temporary files lie beside their target and are named "." + target name + "." + process id
//    + "." + counter + ".tmp". One left by a process that no longer runs on this machine (a
//    kill -9 during a save), untouched for a minute, is stale: the next save of the same target
//    removes it, and so does a sweep of its folder (the program's start). A process id in use
//    keeps its files, whichever program has it now: one more left-over is better than a file
//    taken from a running save. The minute spares saves of processes on other machines that
//    share the folder.
//  - A file is never changed through another of its names: a file with more than one name (a
//    hard link) is not opened for writing or truncating (EMLINK). Files written whole are
//    replaced by rename, which gives the name a new file and leaves the old one as it was under
//    its other names.
//  - Files are opened by name without blocking: a FIFO, device or folder under the name is
//    refused (EINVAL / EISDIR), never waited on.
//  - Writes retry short writes and EINTR; reads stop short only at the end of the file.
// Functions return 0 or an errno (or -1 with errno set where they return a descriptor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat::file {

// Opens an existing regular file (flags O_RDONLY or O_RDWR, plus any others; O_CLOEXEC is
// added). Returns the descriptor, or -1 with errno (EINVAL: not a regular file; EMLINK: opened
// for writing or O_TRUNC, a file with more than one name, left unchanged).
int openRegular(const std::string& path, int flags);

// Creates a regular file by name for reading and writing, with the one permission rule, never
// through a symbolic link at the name (ELOOP). With `exclusive` an existing file is refused
// (EEXIST); without, an existing regular file is opened as it is, unless it has more than one name
// (EMLINK). A FIFO, device or folder under the name is refused as openRegular() refuses it.
// Returns the descriptor, or -1 with errno.
int createFile(const std::string& path, bool exclusive);

// Reads up to `length` bytes at `offset`; the count read (short only at end of file), or -1
// with errno.
std::int64_t readAt(int fd, void* buffer, std::size_t length, std::uint64_t offset);
// Writes all `length` bytes at `offset`; false with errno.
bool writeAt(int fd, const void* buffer, std::size_t length, std::uint64_t offset);

// A temporary file being written for `target`: create, write through fd, then commit() or let
// the destructor remove it.
class TempFile {
  public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // Creates the temporary file for `target` (a host path), removing stale ones of the same
    // target first. Returns 0 or errno.
    int create(const std::string& target);
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // fsync, close, rename over the target (keeping the target's permission bits), fsync of the
    // folder. Returns 0 or errno; on failure the temporary file is removed, the target untouched.
    int commit();

  private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
};

// A file written piece by piece through a TempFile, for files too large to hold in memory:
//
//     plat::file::AtomicWriter out(hostPath);
//     for (...) out.write(line);    // false once anything failed; later writes do nothing
//     if (int err = out.commit()) ...  // 0: the file is in place under its name
//
// A writer that is not committed, or whose commit failed, removes its temporary file: the target
// keeps its old contents and no part of the new ones ever appears under its name.
class AtomicWriter {
  public:
    explicit AtomicWriter(const std::string& target);
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // Appends data (buffered). False when this or an earlier step failed.
    bool write(std::string_view data);
    // Flushes, syncs and renames the file over the target. 0 or the errno of the first failure.
    int commit();
    // The errno of the first failure so far (the temporary file's creation included), or 0.
    int error() const { return error_; }

  private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    bool writeOut(std::string_view data);

    TempFile tmp_;
    std::string buffer_;
    int error_ = 0;
    long long failAfter_ = -1;
    std::uint64_t written_ = 0;
};

// Writes a whole file safely through an AtomicWriter. Returns 0 or errno.
int writeFileAtomic(const std::string& hostPath, std::string_view data);

// Removes a file and flushes its folder, so that the removal outlives a power cut. Returns 0 or
// errno; a missing file is no error.
int removeFile(const std::string& path);

// Removes the stale temporary files of `target` (see the contract); returns how many.
int removeStaleTemps(const std::string& target);
// Removes the stale temporary files of every target in the folder `dir`; returns how many.
int removeStaleTempsIn(const std::string& dir);

namespace testing {
// Makes every later writeFileAtomic stop after the given number of bytes, as a full disk or a
// crash would, and fail with ENOSPC; nullopt restores normal writing.
void failAtomicWritesAfter(std::optional<std::size_t> bytes);
}  // namespace testing

}  // namespace plat::file
