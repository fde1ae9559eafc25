// ntxcache: the page cache under one NTX file (internal to the table module).
//
// At most kSlots pages in slots that never move (a slot pointer stays valid while the page is
// cached). Two LRU lists, leaves and inner pages: leaves may take every free slot but only
// kLeafSlots once the cache is full, so random seeks keep the inner levels cached. A walk in page
// order (a miss just after the last one: a bulk-built index lays its leaves out one after
// another) reads kAhead pages with one pread and serves the following misses from them.
// Dirty pages are written back when their slot is taken, or by writeDirty().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/file/hashtable.h"
#include "platform/table/ntxformat.h"

namespace plat::table::ntx {

// Exact reads and writes of page bytes; a short file is damage, a failed call an IoFailure.
void readExact(int fd, std::uint8_t* buf, std::size_t n, std::uint64_t off);
void writeExact(int fd, const std::uint8_t* buf, std::size_t n, std::uint64_t off);

struct PageSlot {
    std::uint32_t off = 0;  // 0: free
    bool dirty = false;
    int prev = -1;  // neighbours in its LRU list, most recent first
    int next = -1;
    std::uint16_t count = 0;
    bool leaf = true;
    bool checked = false;  // keys checked against the separators of the parent
    int index = 0;         // its place in the cache
    std::array<std::uint16_t, kMaxSlotItems> offs{};
    std::array<std::uint8_t, kPage> data{};
};

class PageCache {
  public:
    static constexpr std::size_t kSlots = 1536;
    static constexpr std::size_t kLeafSlots = 1024;
    static constexpr std::uint32_t kAhead = 64;  // pages per read-ahead
    static constexpr std::uint32_t kAheadGap =
        4;  // how far past the last miss a walk's next one may lie

    explicit PageCache(int fd);
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // The cached slot of page `off` (counted as a use), or null.
    PageSlot* find(std::uint32_t off);
    // A slot to fill, not listed and not mapped; a dirty page in it is written back first.
    PageSlot& claim();
    // Lists and maps a filled slot under its off.
    void add(PageSlot& s);
    // Takes a listed slot off its LRU list (its leaf flag is about to change); add() or relist()
    // puts it back.
    void unlist(PageSlot& s);
    void relist(PageSlot& s) { link(s); }
    // Gives a claimed slot back unfilled.
    void abandon(PageSlot& s);
    // Drops page `off` whatever it holds (the page left the tree).
    void forget(std::uint32_t off);
    // Drops every page. REQUIRES: nothing dirty that must reach the file.
    void clear();

    void markDirty(PageSlot& s) {
        if (!s.dirty) {
            s.dirty = true;
            ++dirtyCount_;
        }
    }
    int dirtyCount() const { return dirtyCount_; }
    // Writes the dirty pages in file order.
    void writeDirty();

    // Reads page `off` into `buf`, from the read-ahead when it holds it; `end` is the end of the
    // page space on disk. True when the bytes came from the file just now.
    bool read(std::uint8_t* buf, std::uint32_t off, std::uint64_t end);
    // What was read ahead may be older than what is written now.
    void dropReadAhead() { aheadPages_ = 0; }

    // The last page looked up: the common step of a walk stays on one page.
    PageSlot* hint = nullptr;
    // Runs before a dirty page is written back to free its slot.
    std::function<void()> beforeWrite;

  private:
    struct List {
        int head = -1;
        int tail = -1;
        std::size_t size = 0;
    };
    PageSlot& at(int i) {
        const auto u = static_cast<std::size_t>(i);
        return chunks_[u / kChunk][u % kChunk];
    }
    static int indexOf(const PageSlot& s) { return s.index; }
    void link(PageSlot& s);
    void unlink(PageSlot& s);
    void touch(PageSlot& s);

    int fd_;
    // The slots, allocated kChunk at a time as the cache fills (an index that is opened and read
    // a little costs little), kept across clear().
    static constexpr std::size_t kChunk = 64;
    std::vector<std::unique_ptr<PageSlot[]>> chunks_;
    std::size_t used_ = 0;  // slots handed out since the last clear()
    file::SlotMap<std::uint32_t, 0> map_{
        kSlots};  // page offset -> slot; 0 is the header, never cached
    std::vector<int> free_;
    std::array<List, 2> lru_{};  // [0] leaves, [1] inner pages
    int dirtyCount_ = 0;
    std::vector<std::uint8_t> ahead_;  // pages read ahead, allocated on the first walk
    std::uint32_t aheadOff_ = 0;
    std::uint32_t aheadPages_ = 0;
    std::uint32_t lastMiss_ = 0;
};

}  // namespace plat::table::ntx
