// The writer: insert and remove entries, split, borrow and merge pages, and write the changes
// back, pages first and the header last.
#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/table/ntximpl.h"

namespace plat::table {

using namespace ntx;

void NtxFile::Impl::store(std::uint32_t off, const Node& n) {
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

std::uint32_t NtxFile::Impl::allocPage() {
    const std::uint32_t off = static_cast<std::uint32_t>(end_);
    if (end_ + kPage > 0xFFFFFC00u) damaged("Datei zu groß");
    end_ += kPage;
    pageLimit_ += hdr_.maxItem;
    return off;
}

void NtxFile::Impl::requireWritable() const {
    if (mode_ == Mode::ReadOnly) throw IoFailure{gencode::kWrite, EBADF, "nur zum Lesen geöffnet"};
}

void NtxFile::Impl::insertEntry(std::string_view key, std::uint32_t recno) {
    const std::string k = fullKey(key);
    if (hdr_.unique) {
        lowerBound(k, Tie::Key, 0);
        if (!eof_ && curKey() == k) return;
    }
    // Descend to the slot where (k, recno) belongs, after its equals; insert into that page.
    descend(k, Tie::AfterRecno, recno);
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

bool NtxFile::Impl::removeEntry(std::string_view key, std::uint32_t recno) {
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
void NtxFile::Impl::rebalance(const std::vector<Frame>& path, std::size_t level, Node n) {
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
void NtxFile::Impl::freePage(std::uint32_t off) {
    cache_.forget(off);
    freed_.emplace_back(off, hdr_.freeList);
    hdr_.freeList = off;
    headerDirty_ = true;
}

void NtxFile::Impl::flushAll() {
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
    unmarkChanging();
    diskSize_ = std::max<std::uint64_t>(diskSize(), end_);
}

}  // namespace plat::table
