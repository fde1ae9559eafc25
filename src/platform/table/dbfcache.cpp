/*
 * Caches fixed-size file blocks in one arena of slots, filled in round-robin order by single
 * positioned reads, with a hash map from block number to slot and a remembered "hot" block for
 * repeated hits. slotFor() is the only filler; readSlow() and viewSlow() serve reads through it,
 * and written() copies this process's own writes into held blocks so they stay current. Each slot
 * records how many of its bytes the file held and which fill read it.
 */
#include "platform/table/dbfcache.h"

#include <algorithm>
#include <cstring>

#include "platform/file/coding.h"
#include "platform/file/file.h"
#include "platform/table/dbfio.h"

namespace plat::table {

BlockCache::BlockCache(int fd, std::uint64_t fileSize)
    : fd_(fd),
      map_(std::min<std::uint64_t>(kSlots, (fileSize / kBlock + 2 * kRun) / kRun * kRun) * 2) {
    // Two runs are added so that a small or growing file still gets at least one whole run; the
    // slot count is then rounded down to whole runs and capped at kSlots.
    const std::uint64_t blocks = fileSize / kBlock + 2 * kRun;
    const std::size_t slots =
        static_cast<std::size_t>(std::min<std::uint64_t>(kSlots, blocks / kRun * kRun));
    arena_.reset(new char[slots * kBlock]);
    slots_.resize(slots);
}

void BlockCache::clear() {
    for (Slot& s : slots_) s = Slot{};
    map_.clear();
    next_ = 0;
    lastRunEnd_ = UINT64_MAX;
    hotBlock_ = UINT64_MAX;
    hotSlot_ = -1;
}

void BlockCache::drop(int slot) {
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    if (s.block == UINT64_MAX) return;
    // Only erases the map entry if it still points at this slot.
    if (find(s.block) == slot) map_.erase(s.block);
    if (hotSlot_ == slot) {
        hotSlot_ = -1;
        hotBlock_ = UINT64_MAX;
    }
    s = Slot{};
}

int BlockCache::slotFor(std::uint64_t block, bool walk) {
    if (block == hotBlock_) return hotSlot_;
    if (const int slot = find(block); slot >= 0) {
        hotBlock_ = block;
        hotSlot_ = slot;
        return slot;
    }
    const bool near = walk && lastRunEnd_ != UINT64_MAX &&
                      (block > lastRunEnd_ ? block - lastRunEnd_ : lastRunEnd_ - block) <= kNear;
    // A walk landing within kNear blocks of the last run's end, or a block whose predecessor is
    // held, counts as a scan.
    const bool sequential = near || (block > 0 && find(block - 1) >= 0);
    // A scan reads the whole aligned run around the block: runs are then either held or not,
    // and a walk that came ahead of itself (late postings) leaves no small gaps to fill later.
    const std::uint64_t start = sequential ? block / kRun * kRun : block;
    const std::size_t run = sequential ? kRun : 1;
    // Runs never wrap inside the arena, so one read fills contiguous slots.
    if (next_ + run > slots_.size()) next_ = 0;
    const int first = static_cast<int>(next_);
    for (std::size_t i = 0; i < run; ++i) {
        drop(first + static_cast<int>(i));
        // A block already held elsewhere is dropped first, so no block ever sits in two slots.
        if (const int held = find(start + i); held >= 0) drop(held);
    }
    const std::int64_t got = file::readAt(fd_, data(first), run * kBlock, start * kBlock);
    if (got < 0) return -1;
    ++fills_;
    for (std::size_t i = 0; i < run; ++i) {
        const std::int64_t rest = got - static_cast<std::int64_t>(i * kBlock);
        // Past end of file, later blocks are not recorded; the requested block itself is, with
        // valid 0. Example: a read returning 1.5 blocks gives valid kBlock, then half a block,
        // then stops.
        if (rest <= 0 && start + i > block) break;
        const int slot = first + static_cast<int>(i);
        Slot& s = slots_[static_cast<std::size_t>(slot)];
        s.block = start + i;
        s.valid = static_cast<std::uint32_t>(std::clamp<std::int64_t>(rest, 0, kBlock));
        s.fill = fills_;
        map_.put(s.block, slot);
    }
    next_ += run;
    // A single-block read moves the scan position only when there was none yet.
    if (run > 1 || lastRunEnd_ == UINT64_MAX) lastRunEnd_ = start + run;
    const int slot = first + static_cast<int>(block - start);
    hotBlock_ = block;
    hotSlot_ = slot;
    return slot;
}

std::int64_t BlockCache::readSlow(std::uint64_t offset, char* out, std::size_t length, bool walk) {
    std::size_t done = 0;
    std::uint32_t fill = 0;
    bool mixed = false;
    while (done < length) {
        const std::uint64_t at = offset + done;
        const std::uint64_t block = at / kBlock;
        const std::size_t inBlock = static_cast<std::size_t>(at % kBlock);
        const int slot = slotFor(block, walk);
        if (slot < 0) return -1;
        const Slot& s = slots_[static_cast<std::size_t>(slot)];
        // Pieces stamped with different fills were read at different times.
        mixed = mixed || (done > 0 && s.fill != fill);
        fill = s.fill;
        const std::uint32_t valid = s.valid;
        if (inBlock >= valid) break;
        const std::size_t n = std::min<std::size_t>(length - done, valid - inBlock);
        std::memcpy(out + done, data(slot) + inBlock, n);
        done += n;
        // A short block is the end of the file.
        if (valid < kBlock) break;
    }
    // Mixed pieces are replaced by one direct read, so the record comes from one moment.
    if (mixed) return file::readAt(fd_, out, length, offset);
    return static_cast<std::int64_t>(done);
}

const char* BlockCache::viewSlow(std::uint64_t offset, std::size_t length, bool walk) {
    const std::size_t in = static_cast<std::size_t>(offset % kBlock);
    // A view cannot span two blocks; nullptr also means the bytes are past the valid end.
    if (in + length > kBlock) return nullptr;
    const int slot = slotFor(offset / kBlock, walk);
    if (slot < 0 || in + length > slots_[static_cast<std::size_t>(slot)].valid) return nullptr;
    return data(slot) + in;
}

void BlockCache::written(std::uint64_t offset, const char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const std::uint64_t at = offset + done;
        const std::uint64_t block = at / kBlock;
        const std::size_t inBlock = static_cast<std::size_t>(at % kBlock);
        const std::size_t n = std::min(length - done, kBlock - inBlock);
        if (const int slot = find(block); slot >= 0) {
            Slot& s = slots_[static_cast<std::size_t>(slot)];
            // Writing at or before the valid end keeps the block contiguous; starting beyond it
            // would leave unknown bytes between, so the slot is dropped.
            if (inBlock <= s.valid) {
                std::memcpy(data(slot) + inBlock, bytes + done, n);
                s.valid = static_cast<std::uint32_t>(std::max<std::size_t>(s.valid, inBlock + n));
            } else {
                drop(slot);
            }
        }
        done += n;
    }
}

}  // namespace plat::table
