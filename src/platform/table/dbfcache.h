// dbfcache: the block cache under a table file (internal to the table module).
//
// Reads go through fixed 4 KiB blocks held in one arena. A miss right after the block before it
// (a sequential or index-ordered scan over a table written in date order) reads a run of blocks
// with one pread; a random miss reads a single block. So a scan costs one system call per
// 64 KiB and a random seek one small read; memory stays at the arena size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace plat::table {

class BlockCache {
  public:
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::size_t kRun = 16;     // blocks per read-ahead
    static constexpr std::size_t kSlots = 512;  // 2 MiB; a multiple of kRun

    explicit BlockCache(int fd);
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // Copies [offset, offset + length) into `out`. Returns the count of bytes the file held
    // there (short at its end), or -1 with errno on a read error.
    std::int64_t read(std::uint64_t offset, char* out, std::size_t length);
    // Keeps resident blocks equal to what was just written at `offset`.
    void written(std::uint64_t offset, const char* data, std::size_t length);
    void clear();

  private:
    struct Slot {
        std::uint64_t block = UINT64_MAX;
        std::uint32_t valid = 0;  // bytes of the block the file held when read
    };
    // Returns the slot of `block`, reading it (and a run after it) on a miss; -1 on error.
    int slotFor(std::uint64_t block);
    char* data(int slot) { return arena_.data() + static_cast<std::size_t>(slot) * kBlock; }
    void drop(int slot);

    int fd_;
    std::vector<char> arena_;
    std::vector<Slot> slots_;
    std::unordered_map<std::uint64_t, int> map_;
    std::size_t next_ = 0;                    // next ring position to fill
    std::uint64_t lastMissEnd_ = UINT64_MAX;  // block after the last run read
    std::uint64_t hotBlock_ = UINT64_MAX;
    int hotSlot_ = -1;
};

}  // namespace plat::table
