// ntximpl: the state behind one open NTX file (internal to the table module; ntx.h is the
// public header). Its work is split by job:
//   ntxpages.cpp   the file, its header and the page cache under it
//   ntxguard.cpp   the guard against changes by other processes while we read
//   ntxcursor.cpp  the reader: the descent, the cursor's steps, counting
//   ntxwriter.cpp  the changes: insert, remove, rebalance, flush
#pragma once

#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/error/error.h"
#include "platform/table/ntx.h"
#include "platform/table/ntxcache.h"
#include "platform/table/ntxformat.h"

namespace plat::table {

namespace ntx {

// Our writers hold a lock on this byte of the index file from the odd version to the even one. It
// lies far past any index and past the lock ranges the back office uses, so only our own writers
// keep readers waiting; an odd version of another program's counting never does. The lock is one
// of this open of the file (lock.h): it goes when the file is closed, also when the process dies.
constexpr off_t kChangingByte = 4'000'000'000;

// Every wait of the guard goes through pause(); pauses() counts them in this process.
void pause(std::chrono::milliseconds d);
std::uint64_t pauses();

// One step of the path from the root to the cursor.
struct Frame {
    std::uint32_t page;
    int idx;  // top frame: the current entry; below: the child slot the path goes through
};

// Where a descent stops among entries whose key equals the one sought (compared on its length).
enum class Tie {
    Key,          // before the first of them: seeks
    BeforeRecno,  // before the first with a record number not below the one given: finding one
    AfterRecno,   // after the last with a record number not above it: where a new one goes
};

// Another process changed the file since the cached pages were read.
struct Changed {};

// The work a guarded call does, passed without a copy or an allocation.
class GuardedWork {
  public:
    template <class F>
    GuardedWork(F&& f)  // NOLINT: stands in for the lambda it is built from
        : obj_(static_cast<void*>(&f)), call_([](void* o, bool again) {
              (*static_cast<std::remove_reference_t<F>*>(o))(again);
          }) {}
    void operator()(bool again) const { call_(obj_, again); }

  private:
    void* obj_;
    void (*call_)(void*, bool);
};

}  // namespace ntx

class NtxFile::Impl {
  public:
    using Slot = ntx::PageSlot;
    using Frame = ntx::Frame;

    Impl(std::filesystem::path path, Mode mode, int fd);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // ---- guard (ntxguard.cpp) -----------------------------------------------------------------

    ErrorAction report(int gen, int err, const std::string& detail, const char* op,
                       bool retry) const;
    bool guarded(const char* op, ntx::GuardedWork f);
    bool watching() const;
    void restart();
    void settle();
    bool writtenLately() const;
    bool headerMoved() const;
    bool reposition();
    void checkUnchanged();
    void refresh();
    void markChanging();
    void unmarkChanging();

    // ---- file, header and pages (ntxpages.cpp) ------------------------------------------------

    void readExact(std::uint8_t* buf, std::size_t n, std::uint64_t off) const;
    void writeExact(const std::uint8_t* buf, std::size_t n, std::uint64_t off);
    std::uint64_t diskSize() const;
    void loadHeader();
    void writeHeader();
    void dropCache();
    void checkPageOffset(std::uint32_t off);
    void parse(Slot& s);

    const Slot& page(std::uint32_t off) { return pageMut(off); }
    Slot& pageMut(std::uint32_t off) {
        if (cache_.hint != nullptr && cache_.hint->off == off) [[likely]]
            return *cache_.hint;
        return pageLookup(off);
    }
    [[gnu::noinline]] Slot& pageLookup(std::uint32_t off);

    std::uint32_t child(const Slot& s, int i) const {
        return ntx::decodeFixed32(s.data.data() + s.offs[static_cast<std::size_t>(i)]);
    }
    std::uint32_t recnoAt(const Slot& s, int i) const {
        return ntx::decodeFixed32(s.data.data() + s.offs[static_cast<std::size_t>(i)] + 4);
    }
    std::string_view keyAt(const Slot& s, int i) const {
        return {
            reinterpret_cast<const char*>(s.data.data() + s.offs[static_cast<std::size_t>(i)] + 8),
            hdr_.keySize};
    }
    ntx::Node decode(const Slot& s) const;

    // ---- reader (ntxcursor.cpp) ---------------------------------------------------------------

    void setEof();
    void push(std::uint32_t off, int idx);
    void checkBounds(std::uint32_t childOff);
    void descendTo(std::uint32_t off, int idxOf /* -1: first, -2: last */);
    void loadCurrent();
    bool settleForward();
    bool settleBackward();
    bool descendLeft(std::uint32_t off);
    bool descendRight(std::uint32_t off);
    void descend(std::string_view key, ntx::Tie tie, std::uint32_t recno);
    void startWalk();
    void turn(int dir);
    bool top();
    bool bottom();
    void countStep();
    bool next();
    bool prev();
    bool lowerBound(std::string_view key, ntx::Tie tie, std::uint32_t recno);
    std::string fullKey(std::string_view key) const;
    bool findEntry(std::string_view key, std::uint32_t recno);
    std::uint64_t subtreeCount(std::uint32_t off, int depth, bool strict);
    std::uint32_t total();
    std::uint32_t position();

    std::string_view curKey() const { return {curKey_.data(), curKeyLen_}; }
    void setKey(std::string_view k) {
        // Keys of 8 to 16 bytes (dates, article numbers) as two fixed copies: a walk sets one
        // per step, and a call to memcpy would cost more than the copy.
        if (k.size() >= 8 && k.size() <= 16) {
            std::memcpy(curKey_.data(), k.data(), 8);
            std::memcpy(curKey_.data() + k.size() - 8, k.data() + k.size() - 8, 8);
        } else {
            std::memcpy(curKey_.data(), k.data(), k.size());
        }
        curKeyLen_ = k.size();
    }

    // The common step of a scan, kept small: the next entry of the leaf the cursor is on. False
    // when the step leaves the leaf (next() does that). Steps are counted; next() checks them.
    bool stepInLeaf() {
        if (eof_ || stack_.empty()) return false;
        Frame& f = stack_.back();
        const Slot* s = cache_.hint;
        if (s == nullptr || s->off != f.page || !s->leaf || f.idx + 1 >= s->count || walkDir_ != 1)
            return false;
        ++f.idx;
        setKey(keyAt(*s, f.idx));
        curRec_ = recnoAt(*s, f.idx);
        ++steps_;
        bof_ = false;
        return true;
    }

    // ---- writer (ntxwriter.cpp) ---------------------------------------------------------------

    void requireWritable() const;
    int minItems() const { return std::max(1, std::min<int>(hdr_.halfPage, hdr_.maxItem / 2)); }
    void store(std::uint32_t off, const ntx::Node& n);
    std::uint32_t allocPage();
    void insertEntry(std::string_view key, std::uint32_t recno);
    bool removeEntry(std::string_view key, std::uint32_t recno);
    void rebalance(const std::vector<Frame>& path, std::size_t level, ntx::Node n);
    void freePage(std::uint32_t off);
    void flushAll();

    // ---- state --------------------------------------------------------------------------------

    std::filesystem::path path_;
    Mode mode_;
    int fd_;
    ntx::Header hdr_;
    NtxSpec spec_;
    std::array<std::uint8_t, ntx::kHeaderCompare> headerBytes_{};
    std::uint64_t diskSize_ = 0;
    timespec writtenAtLoad_{};  // the file's time of change when the header was read
    std::uint64_t end_ = 0;     // end of the page space, including pages not yet written
    std::uint64_t pageLimit_ = 0;

    ntx::PageCache cache_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> freed_;  // page, next empty page
    bool headerDirty_ = false;
    bool changed_ = false;
    bool marked_ = false;           // the header's version is odd: our pages are on their way
    std::uint64_t generation_ = 0;  // restarts so far: what was read before may be stale

    std::vector<Frame> stack_;
    std::vector<Frame> savedStack_;
    struct Saved {
        bool on = false;
        std::string key;
        std::uint32_t recno = 0;
        bool found = false;  // back on it after the restart (else on the entry after it)
    } saved_;                // the cursor's entry across a restart
    std::string prevKey_;
    bool typeKnown_ = false;
    bool eof_ = true;
    bool bof_ = false;
    std::array<char, 256> curKey_{};  // the current entry's key (no allocation per step)
    std::size_t curKeyLen_ = 0;
    std::uint32_t curRec_ = 0;
    std::uint64_t steps_ = 0;
    int walkDir_ = 0;  // 1 forward, -1 backward, 0 not yet

    std::unordered_map<std::uint32_t, std::uint64_t> countMemo_;
    std::optional<std::uint32_t> total_;
};

}  // namespace plat::table
