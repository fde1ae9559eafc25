/*
 * Reads and writes whole pages with pread and pwrite, and keeps them in a PageCache. Slots live in
 * fixed chunks, a map finds a slot by file offset, and two LRU lists (leaves in 0, inner pages in
 * 1) decide which slot is reused. Dirty pages reach the disk when they are evicted or in
 * writeDirty, in offset order. Each write resets the read-ahead window that read() fills when
 * misses move forward.
 */
#include "platform/table/ntxcache.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace plat::table::ntx {

// Loops until all n bytes arrive: a short read goes on from where it stopped, EINTR retries, and
// end of file before n bytes counts as damage rather than as an I/O error.
void readExact(int fd, std::uint8_t* buf, std::size_t n, std::uint64_t off) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, buf + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw IoFailure{gencode::kRead, errno, "Seite " + std::to_string(off)};
        }
        if (r == 0) damaged("Datei zu kurz bei Offset " + std::to_string(off + done));
        done += static_cast<std::size_t>(r);
    }
}

void writeExact(int fd, const std::uint8_t* buf, std::size_t n, std::uint64_t off) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(fd, buf + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw IoFailure{gencode::kWrite, errno, "Seite " + std::to_string(off)};
        }
        // A zero-byte write would loop forever, so it is reported as a full disk.
        if (r == 0) throw IoFailure{gencode::kWrite, ENOSPC, "Seite " + std::to_string(off)};
        done += static_cast<std::size_t>(r);
    }
}

PageCache::PageCache(int fd) : fd_(fd) {}

void PageCache::link(PageSlot& s) {
    // The slot becomes the head, the most recently used end, of its own list.
    List& l = lru_[s.leaf ? 0 : 1];
    const int i = indexOf(s);
    s.prev = -1;
    s.next = l.head;
    if (l.head >= 0) at(l.head).prev = i;
    l.head = i;
    if (l.tail < 0) l.tail = i;
    ++l.size;
}

void PageCache::unlink(PageSlot& s) {
    List& l = lru_[s.leaf ? 0 : 1];
    if (s.prev >= 0)
        at(s.prev).next = s.next;
    else
        l.head = s.next;
    if (s.next >= 0)
        at(s.next).prev = s.prev;
    else
        l.tail = s.prev;
    s.prev = s.next = -1;
    --l.size;
}

void PageCache::touch(PageSlot& s) {
    // Already at the head, so relinking would change nothing.
    if (lru_[s.leaf ? 0 : 1].head == indexOf(s)) return;
    unlink(s);
    link(s);
}

PageSlot* PageCache::find(std::uint32_t off) {
    const int i = map_.find(off);
    if (i < 0) return nullptr;
    PageSlot& s = at(i);
    touch(s);
    hint = &s;
    return &s;
}

PageSlot& PageCache::claim() {
    // A freed slot is reused first, then the cache grows by whole chunks up to kSlots, and only
    // then does it evict.
    if (!free_.empty()) {
        PageSlot& s = at(free_.back());
        free_.pop_back();
        return s;
    }
    if (used_ < kSlots) {
        if (used_ == chunks_.size() * kChunk)
            chunks_.push_back(std::make_unique<PageSlot[]>(kChunk));
        PageSlot& s = at(static_cast<int>(used_));
        s.off = 0;
        s.dirty = false;
        s.prev = s.next = -1;
        s.index = static_cast<int>(used_++);
        return s;
    }
    // Evicts a leaf when leaves fill kLeafSlots or no inner page is cached, else the oldest inner
    // page, so inner levels stay cached while leaves cycle.
    const int which = (lru_[0].size >= kLeafSlots || lru_[1].size == 0) ? 0 : 1;
    PageSlot& s = at(lru_[which].tail);
    if (s.dirty) {
        // A dirty victim is written back before reuse, and the read-ahead copy is dropped.
        if (beforeWrite) beforeWrite();
        aheadPages_ = 0;
        writeExact(fd_, s.data.data(), kPage, s.off);
        s.dirty = false;
        --dirtyCount_;
    }
    unlink(s);
    map_.erase(s.off);
    if (hint == &s) hint = nullptr;
    s.off = 0;
    return s;
}

void PageCache::add(PageSlot& s) {
    link(s);
    map_.put(s.off, indexOf(s));
    hint = &s;
}

void PageCache::unlist(PageSlot& s) { unlink(s); }

// Touches neither the map nor the LRU lists; unlinking them is up to the caller (unlist).
void PageCache::abandon(PageSlot& s) {
    s.off = 0;
    s.dirty = false;
    free_.push_back(indexOf(s));
}

void PageCache::forget(std::uint32_t off) {
    // Also discards read-ahead, so the next miss reads from the file.
    aheadPages_ = 0;
    const int i = map_.find(off);
    if (i < 0) return;
    PageSlot& s = at(i);
    unlink(s);
    map_.erase(off);
    if (s.dirty) --dirtyCount_;
    s.dirty = false;
    s.off = 0;
    if (hint == &s) hint = nullptr;
    free_.push_back(i);
}

void PageCache::clear() {
    // Resetting used_ makes every slot claimable again without freeing chunks; claim rewrites the
    // slot fields.
    used_ = 0;
    map_.clear();
    free_.clear();
    lru_[0] = lru_[1] = List{};
    dirtyCount_ = 0;
    hint = nullptr;
    aheadPages_ = 0;
    lastMiss_ = 0;
}

void PageCache::writeDirty() {
    std::vector<PageSlot*> dirty;
    for (std::size_t i = 0; i < used_; ++i) {
        PageSlot& s = at(static_cast<int>(i));
        if (s.off != 0 && s.dirty) dirty.push_back(&s);
    }
    // Ascending offset order.
    std::sort(dirty.begin(), dirty.end(),
              [](const PageSlot* a, const PageSlot* b) { return a->off < b->off; });
    aheadPages_ = 0;
    for (PageSlot* s : dirty) {
        writeExact(fd_, s->data.data(), kPage, s->off);
        s->dirty = false;
    }
    dirtyCount_ = 0;
}

bool PageCache::read(std::uint8_t* buf, std::uint32_t off, std::uint64_t end) {
    const std::uint32_t last = lastMiss_;
    lastMiss_ = off;
    // A page inside the last read-ahead window is copied, and false reports that no disk read was
    // made.
    if (off >= aheadOff_ && off - aheadOff_ < aheadPages_ * kPage) {
        std::memcpy(buf, ahead_.data() + (off - aheadOff_), kPage);
        return false;
    }
    // Reads a single page unless this miss lies after the previous one, at most kAheadGap pages
    // on, and a whole page fits before end.
    if (last == 0 || off <= last || off - last > kAheadGap * kPage || off + kPage > end) {
        readExact(fd_, buf, kPage, off);
        return true;
    }
    // Up to kAhead whole pages before end. A short file ends the loop early, and only less than
    // one page counts as damage.
    const std::uint64_t want = std::min<std::uint64_t>(kAhead, (end - off) / kPage) * kPage;
    if (ahead_.empty()) ahead_.resize(kAhead * kPage);
    aheadPages_ = 0;
    std::size_t done = 0;
    while (done < want) {
        const ssize_t r =
            ::pread(fd_, ahead_.data() + done, want - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw IoFailure{gencode::kRead, errno, "Seite " + std::to_string(off)};
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    if (done < kPage) damaged("Datei zu kurz bei Offset " + std::to_string(off + done));
    aheadOff_ = off;
    // Only whole pages count; the caller gets the first one.
    aheadPages_ = static_cast<std::uint32_t>(done / kPage);
    std::memcpy(buf, ahead_.data(), kPage);
    return true;
}

}  // namespace plat::table::ntx
