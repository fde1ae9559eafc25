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
    map_.reserve(slots * 2);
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
    auto it = map_.find(s.block);
    if (it != map_.end() && it->second == slot) map_.erase(it);
    if (hotSlot_ == slot) {
        hotSlot_ = -1;
        hotBlock_ = UINT64_MAX;
    }
    s = Slot{};
}

int BlockCache::slotFor(std::uint64_t block) {
    if (block == hotBlock_) return hotSlot_;
    if (auto it = map_.find(block); it != map_.end()) {
        hotBlock_ = block;
        hotSlot_ = it->second;
        return it->second;
    }
    const bool near = lastRunEnd_ != UINT64_MAX &&
                      (block > lastRunEnd_ ? block - lastRunEnd_ : lastRunEnd_ - block) <= kNear;
    const bool sequential = near || (block > 0 && map_.count(block - 1) != 0);
    std::size_t run = 1;
    if (sequential) {
        while (run < kRun && map_.count(block + run) == 0) ++run;  // up to what is held already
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
        map_[s.block] = slot;
    }
    next_ += run;
    if (run > 1 || lastRunEnd_ == UINT64_MAX) lastRunEnd_ = block + run;
    hotBlock_ = block;
    hotSlot_ = first;
    return first;
}

std::int64_t BlockCache::read(std::uint64_t offset, char* out, std::size_t length) {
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
        if (auto it = map_.find(block); it != map_.end()) {
            Slot& s = slots_[static_cast<std::size_t>(it->second)];
            if (inBlock <= s.valid) {
                std::memcpy(data(it->second) + inBlock, bytes + done, n);
                s.valid = static_cast<std::uint32_t>(std::max<std::size_t>(s.valid, inBlock + n));
            } else {
                drop(it->second);
            }
        }
        done += n;
    }
}

}  // namespace plat::table
