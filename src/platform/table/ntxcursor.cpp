// The reader: the descent from the root, the cursor's steps in index order and the counting of
// entries. Every page met is checked against its parent's separators once, and a walk checks the
// order between pages and counts its steps, so a damaged tree ends in Damage, never in a loop.
#include <string>
#include <vector>

#include "platform/table/ntximpl.h"

namespace plat::table {

using namespace ntx;

namespace {
constexpr std::size_t kMaxCountMemo = 200000;
}  // namespace

void NtxFile::Impl::setEof() {
    stack_.clear();
    eof_ = true;
    curKeyLen_ = 0;
    curRec_ = 0;
}

void NtxFile::Impl::push(std::uint32_t off, int idx) {
    if (stack_.size() >= kMaxDepth) damaged("Baum zu tief (Zyklus)");
    for (const Frame& f : stack_)
        if (f.page == off) damaged("Zyklus bei Seite " + std::to_string(off));
    stack_.push_back(Frame{off, idx});
}

// Checks a child page against the separators around the slot its parent frame goes through,
// once per page loaded.
void NtxFile::Impl::checkBounds(std::uint32_t childOff) {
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

void NtxFile::Impl::descendTo(std::uint32_t off, int idxOf /* -1: first, -2: last */) {
    checkBounds(off);
    const Slot& s = page(off);
    push(off, idxOf == -1 ? 0 : s.count);
}

void NtxFile::Impl::loadCurrent() {
    const Frame& f = stack_.back();
    const Slot& s = page(f.page);
    setKey(keyAt(s, f.idx));
    curRec_ = recnoAt(s, f.idx);
    eof_ = false;
}

bool NtxFile::Impl::settleForward() {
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

bool NtxFile::Impl::settleBackward() {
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

bool NtxFile::Impl::descendLeft(std::uint32_t off) {
    while (off != 0) {
        descendTo(off, -1);
        off = child(page(off), 0);
    }
    return settleForward();
}

bool NtxFile::Impl::descendRight(std::uint32_t off) {
    while (off != 0) {
        descendTo(off, -2);
        const Slot& s = page(off);
        off = child(s, s.count);
    }
    return settleBackward();
}

void NtxFile::Impl::startWalk() {
    stack_.clear();
    bof_ = false;
    steps_ = 0;
    walkDir_ = 0;
}

// A walk in one direction meets every entry at most once, so its steps are counted per
// direction: a browse that pages down and up again is no cycle.
void NtxFile::Impl::turn(int dir) {
    if (walkDir_ != dir) {
        walkDir_ = dir;
        steps_ = 0;
    }
}

bool NtxFile::Impl::top() {
    startWalk();
    return descendLeft(hdr_.root);
}

bool NtxFile::Impl::bottom() {
    startWalk();
    return descendRight(hdr_.root);
}

void NtxFile::Impl::countStep() {
    if (++steps_ > pageLimit_) damaged("mehr Einträge als Seiten (Zyklus)");
}

bool NtxFile::Impl::next() {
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

bool NtxFile::Impl::prev() {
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

// Descends from the root to the slot where `key` belongs (compared on key.size() bytes; `tie`
// places it among entries of an equal key): the stack ends on a leaf, at that slot.
void NtxFile::Impl::descend(std::string_view key, Tie tie, std::uint32_t recno) {
    startWalk();
    std::uint32_t off = hdr_.root;
    while (off != 0) {
        descendTo(off, -1);
        const Slot& s = page(off);
        int lo = 0, hi = s.count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            int c = compareKeys(keyAt(s, mid).data(), key.data(), key.size());
            if (c == 0 && tie != Tie::Key) {
                const std::uint32_t r = recnoAt(s, mid);
                if (r < recno || (r == recno && tie == Tie::AfterRecno)) c = -1;
            }
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        stack_.back().idx = lo;
        off = child(s, lo);
    }
}

// Lands on the first entry at or after where `key` belongs (see descend).
bool NtxFile::Impl::lowerBound(std::string_view key, Tie tie, std::uint32_t recno) {
    descend(key, tie, recno);
    return settleForward();
}

std::string NtxFile::Impl::fullKey(std::string_view key) const {
    std::string k(key.substr(0, hdr_.keySize));
    k.resize(hdr_.keySize, ' ');
    return k;
}

// Positions on exactly (key, recno); false when absent.
bool NtxFile::Impl::findEntry(std::string_view key, std::uint32_t recno) {
    const std::string k = fullKey(key);
    if (lowerBound(k, Tie::BeforeRecno, recno) && curKey() == k && curRec_ == recno) return true;
    // Foreign files need not keep equal keys in record order: walk the run of equal keys.
    if (!lowerBound(k, Tie::Key, 0)) return false;
    while (curKey() == k) {
        if (curRec_ == recno) return true;
        if (!next()) return false;
    }
    setEof();
    return false;
}

// Counting: the entries of a subtree, kept per page until the file changes.

std::uint64_t NtxFile::Impl::subtreeCount(std::uint32_t off, int depth, bool strict) {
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

std::uint32_t NtxFile::Impl::total() {
    if (!total_) {
        countMemo_.clear();
        total_ = static_cast<std::uint32_t>(subtreeCount(hdr_.root, 0, true));
        if (countMemo_.size() > kMaxCountMemo) countMemo_.clear();
    }
    return *total_;
}

std::uint32_t NtxFile::Impl::position() {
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

}  // namespace plat::table
