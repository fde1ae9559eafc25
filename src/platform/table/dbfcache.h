// dbfcache: the block cache under a table file (internal to the table module).
//
// Reads go through fixed 4 KiB blocks held in one arena. A miss right after a held block reads the
// aligned run of blocks around it with one pread (a scan in record order); so does a miss near the
// last run read while the caller walks (skips in index order over a table written in date order,
// where a late posting jumps a little ahead). Any other miss (a seek) reads a single block, so
// seeks never push each other out with runs. A scan costs one system call per 128 KiB and a
// random seek one small read; memory stays at the arena size. A range across blocks that came in
// by different reads is read again in one piece: another program may have rewritten it between
// them, and a record must not be half before, half after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file/hashtable.h"

namespace plat::table {

class BlockCache {
  public:
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::size_t kRun = 32;      // blocks per read-ahead
    static constexpr std::size_t kSlots = 1024;  // at most 4 MiB; a multiple of kRun
    static constexpr std::uint64_t kNear = 512;  // blocks either side of the last run

    // `fileSize` sizes the arena: a small table gets a small one.
    BlockCache(int fd, std::uint64_t fileSize);
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // Copies [offset, offset + length) into `out`. Returns the count of bytes the file held
    // there (short at its end), or -1 with errno on a read error. `walk`: the caller skips
    // through the file, so a miss near the last run reads a run.
    std::int64_t read(std::uint64_t offset, char* out, std::size_t length, bool walk = false) {
        // The common case of a scan: inside the block the last read used.
        const std::uint64_t block = offset / kBlock;
        const std::size_t in = static_cast<std::size_t>(offset % kBlock);
        if (block == hotBlock_ && in + length <= slots_[static_cast<std::size_t>(hotSlot_)].valid) {
            std::memcpy(out, data(hotSlot_) + in, length);
            return static_cast<std::int64_t>(length);
        }
        return readSlow(offset, out, length, walk);
    }
    // Points at [offset, offset + length) inside a cached block, reading the block in on a miss:
    // no copy. Null when the range crosses a block edge, the file ends inside it, or the read
    // failed; read() then does it. The bytes stay there until the next read() or view().
    const char* view(std::uint64_t offset, std::size_t length, bool walk = false) {
        const std::uint64_t block = offset / kBlock;
        const std::size_t in = static_cast<std::size_t>(offset % kBlock);
        if (block == hotBlock_ && in + length <= slots_[static_cast<std::size_t>(hotSlot_)].valid)
            return data(hotSlot_) + in;
        return viewSlow(offset, length, walk);
    }
    // Keeps resident blocks equal to what was just written at `offset`.
    void written(std::uint64_t offset, const char* data, std::size_t length);
    void clear();

  private:
    struct Slot {
        std::uint64_t block = UINT64_MAX;
        std::uint32_t valid = 0;  // bytes of the block the file held when read
        std::uint32_t fill = 0;   // the read that brought it in
    };
    std::int64_t readSlow(std::uint64_t offset, char* out, std::size_t length, bool walk);
    const char* viewSlow(std::uint64_t offset, std::size_t length, bool walk);
    // Returns the slot of `block`, reading it (and a run after it) on a miss; -1 on error.
    int slotFor(std::uint64_t block, bool walk);
    char* data(int slot) { return arena_.get() + static_cast<std::size_t>(slot) * kBlock; }
    void drop(int slot);

    int fd_;
    std::unique_ptr<char[]> arena_;
    std::vector<Slot> slots_;
    // Block -> slot; a slot taken over by another block since is read again from the file.
    int find(std::uint64_t block) const {
        const int slot = map_.find(block);
        return slot >= 0 && slots_[static_cast<std::size_t>(slot)].block == block ? slot : -1;
    }
    file::SlotMap<std::uint64_t, UINT64_MAX> map_;
    std::size_t next_ = 0;                   // next ring position to fill
    std::uint32_t fills_ = 0;                // reads from the file so far
    std::uint64_t lastRunEnd_ = UINT64_MAX;  // block after the last run read
    std::uint64_t hotBlock_ = UINT64_MAX;
    int hotSlot_ = -1;
};

}  // namespace plat::table
