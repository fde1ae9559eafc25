#include "platform/table/ntx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/error/error.h"
#include "platform/file/file.h"
#include "platform/table/lock.h"
#include "platform/table/ntxbuild.h"
#include "platform/table/ntxcache.h"
#include "platform/table/ntxformat.h"
#include "platform/value/runtime.h"

// The cursor over the tree and the changes to it. The file layout and its checks are in
// ntxformat, the page cache in ntxcache, the bulk build in ntxbuild.
namespace plat::table {

using namespace ntx;

namespace {

constexpr std::size_t kMaxCountMemo = 200000;
constexpr int kMaxRestarts = 10000;  // changes noticed within one call before giving up
constexpr int kDamageRetries = 50;   // looks at a surprise in a shared file (about 0.1 s)
constexpr int kSettleTries = 200;    // waits of 1 ms while a writer of ours is half-way
constexpr int kOpenSettleTries = 5;  // the same when opening: the version may be odd for good
// How long a reader waits for the even version while one of our writers says it is half-way: a
// writer that the system keeps from running for a while is still half-way, and its pages must not
// be mixed.
constexpr auto kBusySettle = std::chrono::seconds(10);
// Our writers hold a lock on this byte of the index file from the odd version to the even one. It
// lies far past any index and past the lock ranges the back office uses, so only our own writers
// keep readers waiting; an odd version of another program's counting never does. The lock is one
// of this open of the file (lock.h): it goes when the file is closed, also when the process dies.
constexpr off_t kChangingByte = 4'000'000'000;

// Another process changed the file since the cached pages were read.
struct Changed {};

}  // namespace

std::string ntxNumericKey(double value, int width, int dec) {
    // Leading blanks become '0'. A negative number loses its sign ('-' becomes '0' as well) and
    // every digit d becomes the byte 92 - d ('0' -> ',', '9' -> '#'), which sorts below every
    // plain digit and in reverse order, so memcmp order is numeric order. The decimal point stays.
    // The same rounding as the field's stored text, so a seek builds the key the record got.
    if (width <= 0) return {};
    std::optional<std::string> text = formatFixed(value, width, dec);
    if (!text) return std::string(static_cast<std::size_t>(width), '*');
    std::string& s = *text;
    bool negative = false;
    for (char& c : s) {
        if (c == ' ') {
            c = '0';
        } else if (c == '-') {
            c = '0';
            negative = true;
        }
    }
    if (negative) {
        for (char& c : s)
            if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
    }
    return s;
}

class NtxFile::Impl {
  public:
    using Slot = PageSlot;

    struct Frame {
        std::uint32_t page;
        int idx;  // top frame: the current entry; below: the child slot the path goes through
    };

    Impl(std::filesystem::path path, Mode mode, int fd)
        : path_(std::move(path)), mode_(mode), fd_(fd), cache_(fd) {
        cache_.beforeWrite = [this] { markChanging(); };
    }
    ~Impl() {
        if (fd_ >= 0) ::close(fd_);
    }

    // ---- error reporting ---------------------------------------------------------------------

    ErrorAction report(int gen, int err, const std::string& detail, const char* op,
                       bool retry) const {
        return reportError(path_, gen, err, detail, op, retry);
    }

    // Runs f(again); damage or I/O failures go through the error path. Returns false when
    // ignored. Shared: a change by another process noticed on the way (Changed) drops what is
    // stale, puts the cursor back on its last entry (saved_) and runs f again with again = true,
    // so that f can go on from there. Damage is first checked against a fresh header, and retried
    // briefly while a writer may be half-way, before it is reported.
    template <class F>
    bool guarded(const char* op, F&& f) {
        bool again = false;
        bool pending = false;  // a restart is due (done inside the try: it reads the file)
        int damageRetries = 0;
        for (int restarts = 0;; ++restarts) {
            try {
                if (pending) {
                    pending = false;
                    restart();
                    again = true;
                }
                if (again && saved_.on) saved_.found = reposition();
                f(again);
                return true;
            } catch (const Changed&) {
                if (restarts < kMaxRestarts) {
                    pending = true;
                    continue;
                }
                setEof();
                if (report(gencode::kCorrupt, 0, "ändert sich laufend", op, true) ==
                    ErrorAction::Retry) {
                    restarts = 0;
                    continue;
                }
                return false;
            } catch (const Damage& d) {
                if (watching() && damageRetries < kDamageRetries) {
                    // A writer may be between its pages and its header: look again soon.
                    if (++damageRetries > 1)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    pending = true;
                    continue;
                }
                setEof();
                if (report(gencode::kCorrupt, 0, d.detail, op, true) == ErrorAction::Retry) {
                    damageRetries = 0;
                    pending = watching();
                    continue;
                }
                return false;
            } catch (const IoFailure& e) {
                setEof();
                if (report(e.gen, e.err, e.detail, op, true) == ErrorAction::Retry) continue;
                return false;
            }
        }
    }

    // True when another process may change the file under us and we hold no changes of our own
    // (a writer holds the lock, so nobody else changes it then).
    bool watching() const {
        return mode_ != Mode::Exclusive && cache_.dirtyCount() == 0 && !changed_ && !headerDirty_;
    }

    // Drops every cached page, waits while our own kind of writer is half-way (odd version, see
    // flushAll) and reads the header again. The cursor's entry stays in saved_.
    void restart() {
        saved_.on = !eof_;
        if (saved_.on) {
            saved_.key.assign(curKey());
            saved_.recno = curRec_;
        }
        ++generation_;
        const std::array<std::uint8_t, kHeaderCompare> before = headerBytes_;
        dropCache();
        stack_.clear();
        loadHeader();
        // An odd version that just appeared is our kind of writer half-way: wait for its end.
        // One that was there before (another writer's count, or a writer that died) is taken.
        if (headerBytes_ != before) settle(kSettleTries);
    }

    // Waits while the header's version is odd (see markChanging), reading it again each time:
    // `tries` waits of 1 ms, and beyond them as long as a writer of ours is half-way
    // (kChangingByte), up to kBusySettle.
    void settle(int tries) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; (hdr_.version & 1) != 0 && mode_ != Mode::Exclusive; ++i) {
            if (i >= tries && (rangeFree(fd_, kChangingByte, 1) ||
                               std::chrono::steady_clock::now() - start > kBusySettle))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            loadHeader();
        }
    }

    // Back onto the entry saved_ holds; when it went, onto the one that now follows it (false).
    // REQUIRES: saved_.on.
    bool reposition() {
        if (findEntry(saved_.key, saved_.recno)) return true;
        lowerBound(saved_.key, true, saved_.recno);
        return false;
    }

    // A page came from disk: its header must still be the one the cached pages belong to.
    void checkUnchanged() {
        std::array<std::uint8_t, kHeaderCompare> h{};
        readExact(h.data(), kHeaderCompare, 0);
        if (h != headerBytes_) throw Changed{};
    }

    // ---- file and header ---------------------------------------------------------------------

    void readExact(std::uint8_t* buf, std::size_t n, std::uint64_t off) const {
        ntx::readExact(fd_, buf, n, off);
    }
    void writeExact(const std::uint8_t* buf, std::size_t n, std::uint64_t off) {
        cache_.dropReadAhead();  // what was read ahead may be older than what we write
        ntx::writeExact(fd_, buf, n, off);
    }

    std::uint64_t diskSize() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw IoFailure{gencode::kRead, errno, "fstat"};
        return static_cast<std::uint64_t>(st.st_size);
    }

    void loadHeader() {
        const std::uint64_t size = diskSize();
        if (size < kPage) damaged("Datei zu kurz");
        std::array<std::uint8_t, kPage> h{};
        readExact(h.data(), kPage, 0);
        hdr_ = parseHeader(h.data(), size);
        std::memcpy(headerBytes_.data(), h.data(), kHeaderCompare);
        diskSize_ = size;
        end_ = size / kPage * kPage;
        spec_.keyExpr = hdr_.keyExpr;
        spec_.keySize = hdr_.keySize;
        spec_.keyDec = hdr_.keyDec;
        spec_.unique = hdr_.unique;
        if (!typeKnown_) spec_.keyType = hdr_.keyDec > 0 ? 'N' : 'C';
        typeKnown_ = true;
        pageLimit_ = static_cast<std::uint64_t>(end_ / kPage) * hdr_.maxItem + 1;
    }

    // Shared: notices a change by another process (guarded() then starts over).
    void refresh() {
        if (watching()) checkUnchanged();
    }

    void writeHeader() {
        std::array<std::uint8_t, kPage> h{};
        readExact(h.data(), kPage, 0);  // keeps whatever follows the fields we know
        encodeFixed16(h.data(), hdr_.signature);
        encodeFixed16(h.data() + 2, hdr_.version);
        encodeFixed32(h.data() + 4, hdr_.root);
        encodeFixed32(h.data() + 8, hdr_.freeList);
        writeExact(h.data(), kPage, 0);
        std::memcpy(headerBytes_.data(), h.data(), kHeaderCompare);
    }
    // ---- pages -------------------------------------------------------------------------------

    // REQUIRES: no changes pending.
    void dropCache() {
        cache_.clear();
        countMemo_.clear();
        total_.reset();
    }

    // A page offset must lie in the file. The file may have grown since we looked (another
    // process adds pages before it writes the header), so look again before calling it damage.
    void checkPageOffset(std::uint32_t off) {
        if (off < kPage || off % kPage != 0) damaged("Seitenverweis " + std::to_string(off));
        if (off >= end_) {
            diskSize_ = diskSize();
            end_ = std::max<std::uint64_t>(end_, diskSize_ / kPage * kPage);
            if (off >= end_)
                damaged("Seitenverweis " + std::to_string(off) + " hinter dem Dateiende");
        }
    }

    // Parses and checks a page image in s.data.
    void parse(Slot& s) {
        const PageShape shape = parsePage(s.data.data(), s.off, hdr_, s.offs.data());
        if (shape.maxChild != 0) checkPageOffset(shape.maxChild);
        s.count = shape.count;
        s.leaf = shape.leaf;
    }

    const Slot& page(std::uint32_t off) { return pageMut(off); }

    Slot& pageMut(std::uint32_t off) {
        if (cache_.hint != nullptr && cache_.hint->off == off) [[likely]]
            return *cache_.hint;
        return pageLookup(off);
    }

    [[gnu::noinline]] Slot& pageLookup(std::uint32_t off) {
        if (Slot* s = cache_.find(off)) return *s;
        checkPageOffset(off);
        Slot& s = cache_.claim();
        s.dirty = false;
        s.checked = false;
        try {
            const bool fromDisk = cache_.read(s.data.data(), off, end_);
            if (fromDisk && watching()) checkUnchanged();
            s.off = off;
            parse(s);
        } catch (...) {
            cache_.abandon(s);
            throw;
        }
        cache_.add(s);
        return s;
    }

    std::uint32_t child(const Slot& s, int i) const {
        return decodeFixed32(s.data.data() + s.offs[static_cast<std::size_t>(i)]);
    }
    std::uint32_t recnoAt(const Slot& s, int i) const {
        return decodeFixed32(s.data.data() + s.offs[static_cast<std::size_t>(i)] + 4);
    }
    std::string_view keyAt(const Slot& s, int i) const {
        return {
            reinterpret_cast<const char*>(s.data.data() + s.offs[static_cast<std::size_t>(i)] + 8),
            hdr_.keySize};
    }

    Node decode(const Slot& s) const {
        Node n;
        n.items.resize(s.count);
        for (int i = 0; i < s.count; ++i) {
            Item& it = n.items[static_cast<std::size_t>(i)];
            it.child = child(s, i);
            it.recno = recnoAt(s, i);
            it.key.assign(keyAt(s, i));
        }
        n.right = child(s, s.count);
        return n;
    }

    // Shared: before the first page of a change reaches the file, the header's version turns
    // odd; flushAll makes it even again after the last page. Our readers wait while it is odd
    // and so never mix pages from before and after a change (other writers bump it once, after
    // their pages; readers catch those through checkUnchanged and the damage re-check).
    void markChanging() {
        if (mode_ != Mode::Shared || marked_) return;
        (void)tryLockRange(fd_, kChangingByte, 1, true);
        std::array<std::uint8_t, kPage> h{};
        readExact(h.data(), kPage, 0);
        hdr_.version =
            static_cast<std::uint16_t>((hdr_.version | 1) + ((hdr_.version & 1) ? 2 : 0));
        encodeFixed16(h.data() + 2, hdr_.version);
        writeExact(h.data(), kPage, 0);
        marked_ = true;
    }

    void store(std::uint32_t off, const Node& n) {
        cache_.dropReadAhead();
        Slot* s = cache_.find(off);
        const bool cached = s != nullptr;
        if (cached) {
            cache_.unlist(*s);
        } else {
            s = &cache_.claim();
            s->dirty = false;
            s->off = off;
        }
        encodePage(s->data.data(), n, hdr_);
        s->checked = false;
        parse(*s);
        if (cached) {
            cache_.relist(*s);
        } else {
            cache_.add(*s);
        }
        cache_.markDirty(*s);
        cache_.hint = s;
        changed_ = true;
    }

    std::uint32_t allocPage() {
        const std::uint32_t off = static_cast<std::uint32_t>(end_);
        if (end_ + kPage > 0xFFFFFC00u) damaged("Datei zu groß");
        end_ += kPage;
        pageLimit_ += hdr_.maxItem;
        return off;
    }

    // ---- cursor ------------------------------------------------------------------------------

    void setEof() {
        stack_.clear();
        eof_ = true;
        curKeyLen_ = 0;
        curRec_ = 0;
    }

    void push(std::uint32_t off, int idx) {
        if (stack_.size() >= kMaxDepth) damaged("Baum zu tief (Zyklus)");
        for (const Frame& f : stack_)
            if (f.page == off) damaged("Zyklus bei Seite " + std::to_string(off));
        stack_.push_back(Frame{off, idx});
    }

    // Checks a child page against the separators around the slot its parent frame goes through,
    // once per page loaded.
    void checkBounds(std::uint32_t childOff) {
        if (stack_.empty() || pageMut(childOff).checked) return;
        const Frame parentFrame = stack_.back();
        std::string lo, hi;
        bool hasLo = false, hasHi = false;
        {
            const Slot& p = page(parentFrame.page);
            if ((hasLo = parentFrame.idx > 0)) lo.assign(keyAt(p, parentFrame.idx - 1));
            if ((hasHi = parentFrame.idx < p.count)) hi.assign(keyAt(p, parentFrame.idx));
        }
        Slot& c = pageMut(childOff);
        if (c.count > 0 && ((hasLo && compareBytes(keyAt(c, 0), lo) < 0) ||
                            (hasHi && compareBytes(keyAt(c, c.count - 1), hi) > 0)))
            damaged("Seite " + std::to_string(childOff) + " außerhalb der Ordnung");
        c.checked = true;
    }

    void descendTo(std::uint32_t off, int idxOf /* -1: first, -2: last */) {
        checkBounds(off);
        const Slot& s = page(off);
        push(off, idxOf == -1 ? 0 : s.count);
    }

    void loadCurrent() {
        const Frame& f = stack_.back();
        const Slot& s = page(f.page);
        setKey(keyAt(s, f.idx));
        curRec_ = recnoAt(s, f.idx);
        eof_ = false;
    }

    bool settleForward() {
        while (!stack_.empty()) {
            const Frame& f = stack_.back();
            if (f.idx < page(f.page).count) {
                loadCurrent();
                return true;
            }
            stack_.pop_back();
        }
        setEof();
        return false;
    }

    bool settleBackward() {
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            if (f.idx > 0) {
                --f.idx;
                loadCurrent();
                return true;
            }
            stack_.pop_back();
        }
        setEof();
        return false;
    }

    bool descendLeft(std::uint32_t off) {
        while (off != 0) {
            descendTo(off, -1);
            off = child(page(off), 0);
        }
        return settleForward();
    }

    bool descendRight(std::uint32_t off) {
        while (off != 0) {
            descendTo(off, -2);
            const Slot& s = page(off);
            off = child(s, s.count);
        }
        return settleBackward();
    }

    void startWalk() {
        stack_.clear();
        bof_ = false;
        steps_ = 0;
        walkDir_ = 0;
    }

    // A walk in one direction meets every entry at most once, so its steps are counted per
    // direction: a browse that pages down and up again is no cycle.
    void turn(int dir) {
        if (walkDir_ != dir) {
            walkDir_ = dir;
            steps_ = 0;
        }
    }

    bool top() {
        startWalk();
        return descendLeft(hdr_.root);
    }

    bool bottom() {
        startWalk();
        return descendRight(hdr_.root);
    }

    void countStep() {
        if (++steps_ > pageLimit_) damaged("mehr Einträge als Seiten (Zyklus)");
    }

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

    bool next() {
        if (eof_ || stack_.empty()) return false;
        turn(1);
        Frame& f = stack_.back();
        {
            // Within a leaf: the page's own order was checked when it was read.
            const Slot& s = page(f.page);
            if (s.leaf && f.idx + 1 < s.count) {
                ++f.idx;
                setKey(keyAt(s, f.idx));
                curRec_ = recnoAt(s, f.idx);
                countStep();
                return true;
            }
        }
        prevKey_.assign(curKey());
        ++f.idx;
        const bool ok = descendLeft(child(page(f.page), f.idx));
        if (ok) {
            countStep();
            if (compareBytes(curKey(), prevKey_) < 0) damaged("Reihenfolge der Schlüssel");
        }
        return ok;
    }

    bool prev() {
        if (eof_ || stack_.empty()) {
            if (bottom()) return true;
            bof_ = true;
            return false;
        }
        turn(-1);
        {
            Frame& f = stack_.back();
            const Slot& s = page(f.page);
            if (s.leaf && f.idx > 0) {
                --f.idx;
                setKey(keyAt(s, f.idx));
                curRec_ = recnoAt(s, f.idx);
                countStep();
                return true;
            }
        }
        savedStack_.assign(stack_.begin(), stack_.end());
        prevKey_.assign(curKey());
        const std::uint32_t prevRec = curRec_;
        const Frame f = stack_.back();
        if (descendRight(child(page(f.page), f.idx))) {
            countStep();
            if (compareBytes(curKey(), prevKey_) > 0) damaged("Reihenfolge der Schlüssel");
            return true;
        }
        stack_.assign(savedStack_.begin(), savedStack_.end());
        setKey(prevKey_);
        curRec_ = prevRec;
        eof_ = false;
        bof_ = true;
        return false;
    }

    // Lands on the first entry not below `key` (compared on key.size() bytes, with recno as the
    // tie-breaker when withRecno).
    bool lowerBound(std::string_view key, bool withRecno, std::uint32_t recno) {
        startWalk();
        std::uint32_t off = hdr_.root;
        while (off != 0) {
            descendTo(off, -1);
            const Slot& s = page(off);
            int lo = 0, hi = s.count;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                int c = compareKeys(keyAt(s, mid).data(), key.data(), key.size());
                if (c == 0 && withRecno) {
                    const std::uint32_t r = recnoAt(s, mid);
                    c = r < recno ? -1 : (r > recno ? 1 : 0);
                }
                if (c < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            stack_.back().idx = lo;
            off = child(s, lo);
        }
        return settleForward();
    }

    std::string fullKey(std::string_view key) const {
        std::string k(key.substr(0, hdr_.keySize));
        k.resize(hdr_.keySize, ' ');
        return k;
    }

    // Positions on exactly (key, recno); false when absent.
    bool findEntry(std::string_view key, std::uint32_t recno) {
        const std::string k = fullKey(key);
        if (lowerBound(k, true, recno) && curKey() == k && curRec_ == recno) return true;
        // Foreign files need not keep equal keys in record order: walk the run of equal keys.
        if (!lowerBound(k, false, 0)) return false;
        while (curKey() == k) {
            if (curRec_ == recno) return true;
            if (!next()) return false;
        }
        setEof();
        return false;
    }

    // ---- counting ----------------------------------------------------------------------------

    std::uint64_t subtreeCount(std::uint32_t off, int depth, bool strict) {
        if (off == 0) return 0;
        if (depth >= kMaxDepth) damaged("Baum zu tief (Zyklus)");
        auto it = countMemo_.find(off);
        if (it != countMemo_.end()) {
            if (strict) damaged("Seite " + std::to_string(off) + " mehrfach verwendet");
            return it->second;
        }
        std::vector<std::uint32_t> children;
        std::uint64_t n;
        {
            const Slot& s = page(off);
            n = s.count;
            if (!s.leaf)
                for (int i = 0; i <= s.count; ++i) children.push_back(child(s, i));
        }
        for (std::uint32_t c : children) n += subtreeCount(c, depth + 1, strict);
        if (n > 0xFFFFFFFFu) damaged("zu viele Einträge");
        if (countMemo_.size() >= kMaxCountMemo && !strict) countMemo_.clear();
        countMemo_[off] = n;
        return n;
    }

    std::uint32_t total() {
        if (!total_) {
            countMemo_.clear();
            total_ = static_cast<std::uint32_t>(subtreeCount(hdr_.root, 0, true));
            if (countMemo_.size() > kMaxCountMemo) countMemo_.clear();
        }
        return *total_;
    }

    std::uint32_t position() {
        std::uint64_t before = 0;
        for (std::size_t level = 0; level < stack_.size(); ++level) {
            const Frame f = stack_[level];
            const bool current = level + 1 == stack_.size();
            const int upto = current ? f.idx + 1 : f.idx;  // children fully before the path
            std::vector<std::uint32_t> children;
            {
                const Slot& s = page(f.page);
                if (!s.leaf)
                    for (int i = 0; i < upto; ++i) children.push_back(child(s, i));
            }
            for (std::uint32_t c : children)
                before += subtreeCount(c, static_cast<int>(level) + 1, false);
            before += static_cast<std::uint64_t>(f.idx);
        }
        return static_cast<std::uint32_t>(before + 1);
    }

    // ---- changes -----------------------------------------------------------------------------

    void requireWritable() const {
        if (mode_ == Mode::ReadOnly)
            throw IoFailure{gencode::kWrite, EBADF, "nur zum Lesen geöffnet"};
    }

    int minItems() const { return std::max(1, std::min<int>(hdr_.halfPage, hdr_.maxItem / 2)); }

    void insertEntry(std::string_view key, std::uint32_t recno) {
        const std::string k = fullKey(key);
        if (hdr_.unique) {
            lowerBound(k, false, 0);
            if (!eof_ && curKey() == k) return;
        }
        // Descend to the slot where (k, recno) belongs; insert into that page.
        startWalk();
        std::uint32_t off = hdr_.root;
        while (off != 0) {
            descendTo(off, -1);
            const Slot& s = page(off);
            int lo = 0, hi = s.count;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                int c = compareBytes(keyAt(s, mid), k);
                if (c == 0) {
                    const std::uint32_t r = recnoAt(s, mid);
                    c = r <= recno ? -1 : 1;
                }
                if (c < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            stack_.back().idx = lo;
            off = child(s, lo);
        }
        std::vector<Frame> path = stack_;
        Item up{0, recno, k};
        for (std::size_t level = path.size(); level-- > 0;) {
            Node n = decode(page(path[level].page));
            n.items.insert(n.items.begin() + path[level].idx, up);
            if (n.items.size() <= hdr_.maxItem) {
                store(path[level].page, n);
                up.child = 0;
                break;
            }
            // Split: the lower half goes to a new page, the upper half stays, the middle item
            // moves up pointing at the new page.
            const std::size_t m = n.items.size() / 2;
            Node left, right;
            left.items.assign(n.items.begin(), n.items.begin() + static_cast<std::ptrdiff_t>(m));
            left.right = n.items[m].child;
            right.items.assign(n.items.begin() + static_cast<std::ptrdiff_t>(m) + 1, n.items.end());
            right.right = n.right;
            const std::uint32_t leftOff = allocPage();
            store(leftOff, left);
            store(path[level].page, right);
            up = Item{leftOff, n.items[m].recno, n.items[m].key};
            if (level == 0) {
                Node root;
                root.items.push_back(up);
                root.right = path[0].page;
                const std::uint32_t rootOff = allocPage();
                store(rootOff, root);
                hdr_.root = rootOff;
                headerDirty_ = true;
            }
        }
        if (total_) ++*total_;
        countMemo_.clear();
        setEof();
    }

    bool removeEntry(std::string_view key, std::uint32_t recno) {
        if (!findEntry(key, recno)) return false;
        std::vector<Frame> path = stack_;
        std::size_t level = path.size() - 1;
        Node n = decode(page(path[level].page));
        const int i = path[level].idx;
        const std::size_t ui = static_cast<std::size_t>(i);
        const std::uint32_t nextChild = ui + 1 < n.items.size() ? n.items[ui + 1].child : n.right;
        if (n.items[ui].child == 0) {
            n.items.erase(n.items.begin() + i);
        } else if (nextChild == 0) {
            const std::uint32_t c = n.items[ui].child;
            n.items.erase(n.items.begin() + i);
            if (ui < n.items.size())
                n.items[ui].child = c;
            else
                n.right = c;
        } else {
            // Replace by the greatest entry of the left subtree, then remove that one from its
            // page.
            stack_ = path;
            if (!descendRight(n.items[ui].child) || stack_.size() <= path.size())
                damaged("leerer Teilbaum");
            const std::vector<Frame> sub = stack_;
            const std::uint32_t predRec = curRec_;
            const std::string predKey(curKey());
            n.items[ui].recno = predRec;
            n.items[ui].key = predKey;
            store(path[level].page, n);
            path = sub;
            level = path.size() - 1;
            n = decode(page(path[level].page));
            const std::size_t j = static_cast<std::size_t>(path[level].idx);
            const std::uint32_t c = n.items[j].child;
            n.items.erase(n.items.begin() + static_cast<std::ptrdiff_t>(j));
            if (c != 0) n.right = c;  // j was the last item; its subtree takes the rightmost slot
        }
        store(path[level].page, n);
        rebalance(path, level, n);
        if (total_) --*total_;
        countMemo_.clear();
        setEof();
        return true;
    }

    // Restores the minimum fill of path[level] (holding n) by borrowing from or merging with a
    // sibling; merges may propagate up to the root.
    void rebalance(const std::vector<Frame>& path, std::size_t level, Node n) {
        while (level > 0) {
            if (static_cast<int>(n.items.size()) >= minItems()) return;
            const std::uint32_t off = path[level].page;
            const std::uint32_t parentOff = path[level - 1].page;
            const std::size_t j = static_cast<std::size_t>(path[level - 1].idx);
            Node parent = decode(page(parentOff));
            auto slotChild = [&](std::size_t s) {
                return s < parent.items.size() ? parent.items[s].child : parent.right;
            };
            if (slotChild(j) != off) return;  // path went stale; leave the page underfull
            const std::uint32_t leftOff = j > 0 ? slotChild(j - 1) : 0;
            const std::uint32_t rightOff = j < parent.items.size() ? slotChild(j + 1) : 0;
            if (leftOff != 0) {
                Node left = decode(page(leftOff));
                if (left.items.size() > static_cast<std::size_t>(minItems())) {
                    Item& sep = parent.items[j - 1];
                    n.items.insert(n.items.begin(), Item{left.right, sep.recno, sep.key});
                    left.right = left.items.back().child;
                    sep.recno = left.items.back().recno;
                    sep.key = left.items.back().key;
                    left.items.pop_back();
                    store(leftOff, left);
                    store(off, n);
                    store(parentOff, parent);
                    return;
                }
            }
            if (rightOff != 0) {
                Node right = decode(page(rightOff));
                if (right.items.size() > static_cast<std::size_t>(minItems())) {
                    Item& sep = parent.items[j];
                    n.items.push_back(Item{n.right, sep.recno, sep.key});
                    n.right = right.items.front().child;
                    sep.recno = right.items.front().recno;
                    sep.key = right.items.front().key;
                    right.items.erase(right.items.begin());
                    store(rightOff, right);
                    store(off, n);
                    store(parentOff, parent);
                    return;
                }
            }
            if (leftOff != 0) {
                Node left = decode(page(leftOff));
                if (left.items.size() + n.items.size() + 1 > hdr_.maxItem) return;
                const Item sep = parent.items[j - 1];
                left.items.push_back(Item{left.right, sep.recno, sep.key});
                left.items.insert(left.items.end(), n.items.begin(), n.items.end());
                left.right = n.right;
                parent.items.erase(parent.items.begin() + static_cast<std::ptrdiff_t>(j - 1));
                if (j - 1 < parent.items.size())
                    parent.items[j - 1].child = leftOff;
                else
                    parent.right = leftOff;
                store(leftOff, left);
                freePage(off);
            } else if (rightOff != 0) {
                Node right = decode(page(rightOff));
                if (right.items.size() + n.items.size() + 1 > hdr_.maxItem) return;
                const Item sep = parent.items[j];
                n.items.push_back(Item{n.right, sep.recno, sep.key});
                n.items.insert(n.items.end(), right.items.begin(), right.items.end());
                n.right = right.right;
                parent.items.erase(parent.items.begin() + static_cast<std::ptrdiff_t>(j));
                if (j < parent.items.size())
                    parent.items[j].child = off;
                else
                    parent.right = off;
                store(off, n);
                freePage(rightOff);
            } else {
                return;
            }
            store(parentOff, parent);
            n = std::move(parent);
            --level;
        }
        // The root: an empty inner root hands over to its only child.
        if (n.items.empty() && n.right != 0) {
            const std::uint32_t oldRoot = path[0].page;
            hdr_.root = n.right;
            headerDirty_ = true;
            freePage(oldRoot);
        }
    }

    // Puts a page no longer in the tree on the file's list of empty pages: an empty page holds
    // the offset of the next one in its first four bytes, the header the first. We never take
    // pages from that list (a damaged list could hand out a live page); the back office does.
    void freePage(std::uint32_t off) {
        cache_.forget(off);
        freed_.emplace_back(off, hdr_.freeList);
        hdr_.freeList = off;
        headerDirty_ = true;
    }

    void flushAll() {
        if (mode_ == Mode::ReadOnly) return;
        if (cache_.dirtyCount() == 0 && !headerDirty_ && !changed_) return;
        markChanging();
        cache_.writeDirty();
        for (const auto& [off, nextFree] : freed_) {
            std::array<std::uint8_t, kPage> empty{};
            encodeFixed32(empty.data(), nextFree);
            writeExact(empty.data(), kPage, off);
        }
        freed_.clear();
        if (changed_ || headerDirty_) {
            hdr_.version = static_cast<std::uint16_t>(hdr_.version + 1);  // even again if marked
            writeHeader();
        }
        changed_ = false;
        headerDirty_ = false;
        if (marked_) unlockRange(fd_, kChangingByte, 1);
        marked_ = false;
        diskSize_ = std::max<std::uint64_t>(diskSize(), end_);
    }
    std::filesystem::path path_;
    Mode mode_;
    int fd_;
    Header hdr_;
    NtxSpec spec_;
    std::array<std::uint8_t, kHeaderCompare> headerBytes_{};
    std::uint64_t diskSize_ = 0;
    std::uint64_t end_ = 0;  // end of the page space, including pages not yet written
    std::uint64_t pageLimit_ = 0;

    PageCache cache_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> freed_;  // page, next empty page
    bool headerDirty_ = false;
    bool changed_ = false;
    bool marked_ = false;
    std::uint64_t generation_ = 0;  // restarts so far: what was read before may be stale  // the
                                    // header's version is odd: our pages are on their way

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

// ---- public
// --------------------------------------------------------------------------------------

NtxFile::NtxFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NtxFile::~NtxFile() {
    try {
        impl_->flushAll();
    } catch (...) {
        // A destructor must not throw; flush() reports write failures to callers that care.
    }
}

std::unique_ptr<NtxFile> NtxFile::open(const std::filesystem::path& path, Mode mode) {
    for (;;) {
        int fd = file::openRegular(path.string(), mode == Mode::ReadOnly ? O_RDONLY : O_RDWR);
        if (fd < 0 && errno == EMLINK) {
            // An index with other names cannot be kept in place: read only, like a table file
            // that may not be written.
            mode = Mode::ReadOnly;
            fd = file::openRegular(path.string(), O_RDONLY);
        }
        if (fd < 0) {
            const int err = errno;
            if (reportError(path, gencode::kOpen, err, "", "ORDLISTADD", true) ==
                ErrorAction::Retry)
                continue;
            return nullptr;
        }
        auto impl = std::make_unique<Impl>(path, mode, fd);
        Impl* p = impl.get();
        // The root page must be readable and sound before anyone relies on the file.
        const bool ok = p->guarded("ORDLISTADD", [p](bool again) {
            if (!again) {
                p->loadHeader();
                p->settle(kOpenSettleTries);
            }
            p->page(p->hdr_.root);
        });
        if (!ok) return nullptr;
        return std::unique_ptr<NtxFile>(new NtxFile(std::move(impl)));
    }
}

std::unique_ptr<NtxFile> NtxFile::create(
    const std::filesystem::path& path, const NtxSpec& spec,
    const std::function<bool(std::string& key, std::uint32_t& recno)>& next) {
    auto fail = [&](int gen, int err, const std::string& detail) {
        reportError(path, gen, err, detail, "ORDCREATE", false);
        return std::unique_ptr<NtxFile>();
    };
    if (spec.keySize < 1 || spec.keySize > 256 || spec.keyDec < 0 || spec.keyDec > spec.keySize)
        return fail(gencode::kArgument, 0, "Schlüssellänge " + std::to_string(spec.keySize));
    if (spec.keyExpr.size() > 255) return fail(gencode::kArgument, 0, "Schlüsselausdruck zu lang");
    try {
        buildIndexFile(path, spec, next);
    } catch (const IoFailure& e) {
        return fail(e.gen, e.err, e.detail);
    }
    auto file = open(path, Mode::Exclusive);
    if (file) file->impl_->spec_.keyType = spec.keyType == 0 ? 'C' : spec.keyType;
    return file;
}

const NtxSpec& NtxFile::spec() const { return impl_->spec_; }
const std::filesystem::path& NtxFile::path() const { return impl_->path_; }
bool NtxFile::writable() const { return impl_->mode_ != Mode::ReadOnly; }

bool NtxFile::seek(std::string_view key, bool soft) {
    bool found = false;
    impl_->guarded("DBSEEK", [&](bool) {
        impl_->refresh();
        const std::string_view k = key.substr(0, impl_->hdr_.keySize);
        found = impl_->lowerBound(k, false, 0) &&
                std::memcmp(impl_->curKey().data(), k.data(), k.size()) == 0;
        if (!found && !soft) impl_->setEof();
    });
    return found;
}

bool NtxFile::gotoEntry(std::string_view key, std::uint32_t recno) {
    bool found = false;
    impl_->guarded("DBGOTO", [&](bool) {
        impl_->refresh();
        found = impl_->findEntry(key, recno);
        if (!found) impl_->setEof();
    });
    return found;
}

void NtxFile::goTop() {
    impl_->guarded("DBGOTOP", [&](bool) {
        impl_->refresh();
        impl_->top();
        if (impl_->eof_) impl_->bof_ = true;
    });
}

void NtxFile::goBottom() {
    impl_->guarded("DBGOBOTTOM", [&](bool) {
        impl_->refresh();
        impl_->bottom();
        if (impl_->eof_) impl_->bof_ = true;
    });
}

bool NtxFile::stepInLeaf(std::uint64_t seen, std::uint32_t& recno) {
    if (impl_->generation_ != seen || !impl_->stepInLeaf()) return false;
    recno = impl_->curRec_;
    return true;
}

std::int64_t NtxFile::skip(std::int64_t n) {
    if (n == 1 && impl_->stepInLeaf()) return 1;
    std::int64_t moved = 0;
    impl_->guarded("DBSKIP", [&](bool again) {
        // Started over after a change, back on the last entry reached. When it went, the cursor
        // now stands on the entry after it, which is the next step forward.
        if (again && impl_->saved_.on && !impl_->saved_.found && n > 0) {
            if (impl_->eof_) return;
            ++moved;
        }
        if (n > 0) {
            impl_->bof_ = false;
            while (moved < n && impl_->next()) ++moved;
        } else if (n < 0) {
            impl_->bof_ = false;
            while (moved > n && impl_->prev()) --moved;
        }
    });
    return moved;
}

std::uint64_t NtxFile::generation() const { return impl_->generation_; }
bool NtxFile::eof() const { return impl_->eof_; }
bool NtxFile::bof() const { return impl_->bof_; }
std::uint32_t NtxFile::recno() const { return impl_->eof_ ? 0 : impl_->curRec_; }
std::string_view NtxFile::key() const { return impl_->eof_ ? std::string_view() : impl_->curKey(); }

std::uint32_t NtxFile::keyNo() const {
    if (impl_->eof_) return 0;
    std::uint32_t no = 0;
    impl_->guarded("ORDKEYNO", [&](bool) { no = impl_->eof_ ? 0 : impl_->position(); });
    return no;
}

std::uint32_t NtxFile::keyCount() const {
    std::uint32_t count = 0;
    impl_->guarded("ORDKEYCOUNT", [&](bool) {
        impl_->refresh();
        count = impl_->total();
    });
    return count;
}

void NtxFile::insert(std::string_view key, std::uint32_t recno) {
    impl_->guarded("ORDKEYADD", [&](bool) {
        impl_->requireWritable();
        impl_->refresh();
        impl_->insertEntry(key, recno);
    });
}

bool NtxFile::remove(std::string_view key, std::uint32_t recno) {
    bool removed = false;
    impl_->guarded("ORDKEYDEL", [&](bool) {
        impl_->requireWritable();
        impl_->refresh();
        removed = impl_->removeEntry(key, recno);
    });
    return removed;
}

void NtxFile::flush() {
    impl_->guarded("DBCOMMIT", [&](bool) { impl_->flushAll(); });
}

}  // namespace plat::table
