// dbfcache: the block cache under a table file (internal to the table module).
//
// Reads go through fixed 4 KiB blocks held in one arena. A miss next to what was read lately (the
// block before it is held, or it lies near the last run read) reads a run of blocks with one
// pread: a scan in record order, or in index order over a table written in date order, where a
// late posting jumps a little ahead. A miss elsewhere (a random seek) reads a single block. So a
// scan costs one system call per 64 KiB and a random seek one small read; memory stays at the
// arena size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace plat::table {

class BlockCache {
  public:
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::size_t kRun = 16;      // blocks per read-ahead
    static constexpr std::size_t kSlots = 1024;  // at most 4 MiB; a multiple of kRun
    static constexpr std::uint64_t kNear = 512;  // blocks either side of the last run

    // `fileSize` sizes the arena: a small table gets a small one.
    BlockCache(int fd, std::uint64_t fileSize);
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // Copies [offset, offset + length) into `out`. Returns the count of bytes the file held
    // there (short at its end), or -1 with errno on a read error.
    std::int64_t read(std::uint64_t offset, char* out, std::size_t length) {
        // The common case of a scan: inside the block the last read used.
        const std::uint64_t block = offset / kBlock;
        const std::size_t in = static_cast<std::size_t>(offset % kBlock);
        if (block == hotBlock_ && in + length <= slots_[static_cast<std::size_t>(hotSlot_)].valid) {
            std::memcpy(out, data(hotSlot_) + in, length);
            return static_cast<std::int64_t>(length);
        }
        return readSlow(offset, out, length);
    }
    // Keeps resident blocks equal to what was just written at `offset`.
    void written(std::uint64_t offset, const char* data, std::size_t length);
    void clear();

  private:
    struct Slot {
        std::uint64_t block = UINT64_MAX;
        std::uint32_t valid = 0;  // bytes of the block the file held when read
    };
    std::int64_t readSlow(std::uint64_t offset, char* out, std::size_t length);
    // Returns the slot of `block`, reading it (and a run after it) on a miss; -1 on error.
    int slotFor(std::uint64_t block);
    char* data(int slot) { return arena_.get() + static_cast<std::size_t>(slot) * kBlock; }
    void drop(int slot);

    int fd_;
    std::unique_ptr<char[]> arena_;
    std::vector<Slot> slots_;
    // Block -> slot, open addressing with linear probing: no allocation per block, and a probe
    // costs a multiply and a compare or two (a scan looks a block up per record).
    struct Entry {
        std::uint64_t block = UINT64_MAX;
        int slot = -1;
    };
    int find(std::uint64_t block) const;
    void insert(std::uint64_t block, int slot);
    void erase(std::uint64_t block);
    std::size_t home(std::uint64_t block) const {
        return static_cast<std::size_t>((block * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::vector<Entry> table_;
    int shift_ = 64;
    std::size_t next_ = 0;                   // next ring position to fill
    std::uint64_t lastRunEnd_ = UINT64_MAX;  // block after the last run read
    std::uint64_t hotBlock_ = UINT64_MAX;
    int hotSlot_ = -1;
};

}  // namespace plat::table
