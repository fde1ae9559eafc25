#include "platform/table/dbfcache.h"

#include <algorithm>
#include <cstring>

#include "platform/table/dbfio.h"

namespace plat::table {

BlockCache::BlockCache(int fd, std::uint64_t fileSize) : fd_(fd) {
    const std::uint64_t blocks = fileSize / kBlock + 2 * kRun;
    const std::size_t slots =
        static_cast<std::size_t>(std::min<std::uint64_t>(kSlots, blocks / kRun * kRun));
    arena_.reset(new char[slots * kBlock]);
    slots_.resize(slots);
    std::size_t size = 16;
    shift_ = 60;
    while (size < slots * 4) {
        size *= 2;
        --shift_;
    }
    table_.resize(size);
}

int BlockCache::find(std::uint64_t block) const {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = home(block);; i = (i + 1) & mask) {
        const Entry& e = table_[i];
        if (e.block == block) {
            // The slot must still hold the block; anything else is read again from the file.
            return slots_[static_cast<std::size_t>(e.slot)].block == block ? e.slot : -1;
        }
        if (e.block == UINT64_MAX) return -1;
    }
}

void BlockCache::insert(std::uint64_t block, int slot) {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = home(block);; i = (i + 1) & mask) {
        Entry& e = table_[i];
        if (e.block == block || e.block == UINT64_MAX) {
            e = {block, slot};
            return;
        }
    }
}

void BlockCache::erase(std::uint64_t block) {
    const std::size_t mask = table_.size() - 1;
    std::size_t i = home(block);
    while (table_[i].block != block) {
        if (table_[i].block == UINT64_MAX) return;
        i = (i + 1) & mask;
    }
    // Backward shift: move later entries of the probe run into the hole.
    for (std::size_t j = (i + 1) & mask; table_[j].block != UINT64_MAX; j = (j + 1) & mask) {
        const std::size_t h = home(table_[j].block);
        const bool movable = (j > i) ? (h <= i || h > j) : (h <= i && h > j);
        if (movable) {
            table_[i] = table_[j];
            i = j;
        }
    }
    table_[i] = Entry{};
}

void BlockCache::clear() {
    for (Slot& s : slots_) s = Slot{};
    for (Entry& e : table_) e = Entry{};
    next_ = 0;
    lastRunEnd_ = UINT64_MAX;
    hotBlock_ = UINT64_MAX;
    hotSlot_ = -1;
}

void BlockCache::drop(int slot) {
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    if (s.block == UINT64_MAX) return;
    if (find(s.block) == slot) erase(s.block);
    if (hotSlot_ == slot) {
        hotSlot_ = -1;
        hotBlock_ = UINT64_MAX;
    }
    s = Slot{};
}

int BlockCache::slotFor(std::uint64_t block) {
    if (block == hotBlock_) return hotSlot_;
    if (const int slot = find(block); slot >= 0) {
        hotBlock_ = block;
        hotSlot_ = slot;
        return slot;
    }
    const bool near = lastRunEnd_ != UINT64_MAX &&
                      (block > lastRunEnd_ ? block - lastRunEnd_ : lastRunEnd_ - block) <= kNear;
    const bool sequential = near || (block > 0 && find(block - 1) >= 0);
    std::size_t run = 1;
    if (sequential) {
        while (run < kRun && find(block + run) < 0) ++run;  // up to what is held already
    }
    if (next_ + run > slots_.size()) next_ = 0;
    const int first = static_cast<int>(next_);
    for (std::size_t i = 0; i < run; ++i) drop(first + static_cast<int>(i));
    const std::int64_t got = io::readAt(fd_, data(first), run * kBlock, block * kBlock);
    if (got < 0) return -1;
    for (std::size_t i = 0; i < run; ++i) {
        const std::int64_t rest = got - static_cast<std::int64_t>(i * kBlock);
        if (rest <= 0 && i > 0) break;
        const int slot = first + static_cast<int>(i);
        Slot& s = slots_[static_cast<std::size_t>(slot)];
        s.block = block + i;
        s.valid = static_cast<std::uint32_t>(std::clamp<std::int64_t>(rest, 0, kBlock));
        insert(s.block, slot);
    }
    next_ += run;
    if (run > 1 || lastRunEnd_ == UINT64_MAX) lastRunEnd_ = block + run;
    hotBlock_ = block;
    hotSlot_ = first;
    return first;
}

std::int64_t BlockCache::readSlow(std::uint64_t offset, char* out, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const std::uint64_t at = offset + done;
        const std::uint64_t block = at / kBlock;
        const std::size_t inBlock = static_cast<std::size_t>(at % kBlock);
        const int slot = slotFor(block);
        if (slot < 0) return -1;
        const std::uint32_t valid = slots_[static_cast<std::size_t>(slot)].valid;
        if (inBlock >= valid) break;
        const std::size_t n = std::min<std::size_t>(length - done, valid - inBlock);
        std::memcpy(out + done, data(slot) + inBlock, n);
        done += n;
        if (valid < kBlock) break;
    }
    return static_cast<std::int64_t>(done);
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
