#include "platform/table/ntx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/error/error.h"

namespace plat::table {

namespace {

// On-disk layout. Header page (offset 0):
//   0 u16 signature (6; 7 is read too)   2 u16 version (bumped on every change)
//   4 u32 root page offset               8 u32 free page list head (0: none)
//  12 u16 item size (key size + 8)      14 u16 key size
//  16 u16 key decimals                  18 u16 max items per page
//  20 u16 half page                     22 char[256] key expression, NUL-terminated
// 278 u8  unique flag                   the rest zero.
// Every other page: u16 item count, u16 offsets[max + 1] of the item slots within the page, then
// the slots. An item is {u32 left child page offset, u32 record number, key}. Item `count` holds
// only the rightmost child. All child offsets of a leaf are 0. Entries live in inner pages too:
// the in-order walk is child 0, item 0, child 1, item 1, ..., child count.
constexpr std::uint32_t kPage = 1024;
constexpr int kMaxDepth = 32;
// Page cache: inner pages are few and hot, leaves many and cold. Leaves may take all free slots
// but only kLeafSlots once the cache is full, so random seeks keep the inner levels cached.
constexpr std::size_t kCacheSlots = 512;
constexpr std::size_t kLeafSlots = 128;
constexpr std::size_t kMaxSlotItems = 128;  // max items + 1 never exceeds 1022 / 11
constexpr std::size_t kMaxCountMemo = 200000;
constexpr std::uint16_t kSignature = 6;
constexpr std::size_t kHeaderCompare = 512;

std::uint16_t rd16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t rd32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void wr16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void wr32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The most items a page holds for a key size: count, max + 1 offsets and max + 1 slots fit in a
// page, kept even so that a split leaves two halves of equal size.
int maxItemsFor(int keySize) {
    int m = static_cast<int>((kPage - 2) / static_cast<std::uint32_t>(keySize + 10)) - 1;
    if (m % 2 != 0) --m;
    return m;
}

// Thrown inside the module, turned into raiseError at the public boundary.
struct Damage {
    std::string detail;
};
struct IoFailure {
    int gen;
    int err;
    std::string detail;
};

[[noreturn]] void damaged(std::string detail) { throw Damage{std::move(detail)}; }

ErrorAction reportError(const std::filesystem::path& path, int gen, int err,
                        const std::string& detail, const char* op, bool retry) {
    ErrorInfo info;
    info.subsystem = "DBFNTX";
    info.genCode = gen;
    info.osCode = err;
    switch (gen) {
        case gencode::kCorrupt:
            info.description = "Indexdatei beschädigt";
            break;
        case gencode::kOpen:
            info.description = "Indexdatei kann nicht geöffnet werden";
            break;
        case gencode::kCreate:
            info.description = "Indexdatei kann nicht erstellt werden";
            break;
        case gencode::kArgument:
            info.description = "Ungültige Indexbeschreibung";
            break;
        case gencode::kWrite:
            info.description = "Fehler beim Schreiben der Indexdatei";
            break;
        default:
            info.description = "Fehler beim Lesen der Indexdatei";
            break;
    }
    if (!detail.empty()) info.description += " (" + detail + ")";
    info.filename = path.string();
    info.operation = op;
    info.canRetry = retry;
    info.canIgnore = true;
    return raiseError(info);
}

int compareBytes(std::string_view a, std::string_view b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// STR(value, width, dec): rounded half away from zero on the shortest decimal form of the value
// (so 0.945 gives "0.95" as the runtime shows it), right-aligned, '*'s when it does not fit.
std::string strNumber(double value, int width, int dec) {
    if (width <= 0) return {};
    if (dec < 0) dec = 0;
    if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(width), '*');
    char buf[64];
    auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci: d[.ddd]e[+-]xx
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int exp10 = std::stoi(sci.substr(e + 1));
    // value = 0.digits * 10^(exp10 + 1); integer digits = exp10 + 1.
    int intDigits = exp10 + 1;
    // Digits kept: intDigits + dec.
    const int keep = intDigits + dec;
    std::string kept;
    bool roundUp = false;
    if (keep < 0) {
        kept = "";
    } else {
        kept =
            digits.substr(0, std::min<std::size_t>(digits.size(), static_cast<std::size_t>(keep)));
        if (static_cast<std::size_t>(keep) < digits.size())
            roundUp = digits[static_cast<std::size_t>(keep)] >= '5';
        kept.append(static_cast<std::size_t>(keep) - kept.size(), '0');
    }
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
            kept[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++kept[static_cast<std::size_t>(i)];
        } else {
            kept.insert(kept.begin(), '1');
            ++intDigits;
        }
    }
    // Split into integer and fraction parts; kept has intDigits + dec digits (intDigits may be <=
    // 0).
    std::string intPart, fracPart;
    if (intDigits > 0) {
        intPart = kept.substr(0, static_cast<std::size_t>(intDigits));
        fracPart = kept.substr(static_cast<std::size_t>(intDigits));
    } else {
        fracPart = std::string(static_cast<std::size_t>(std::min(-intDigits, dec)), '0') + kept;
        fracPart = fracPart.substr(0, static_cast<std::size_t>(dec));
    }
    intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
    if (intPart.empty()) intPart = "0";
    const bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
    std::string text = (value < 0 && !zero ? "-" : "") + intPart;
    if (dec > 0) text += "." + fracPart;
    if (text.size() > static_cast<std::size_t>(width))
        return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

std::string ntxNumericKey(double value, int width, int dec) {
    // Leading blanks become '0'. A negative number loses its sign ('-' becomes '0' as well) and
    // every digit d becomes the byte 92 - d ('0' -> ',', '9' -> '#'), which sorts below every
    // plain digit and in reverse order, so memcmp order is numeric order. The decimal point stays.
    std::string s = strNumber(value, width, dec);
    if (!s.empty() && s[0] == '*') return s;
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
    struct Header {
        std::uint16_t signature = kSignature;
        std::uint16_t version = 0;
        std::uint32_t root = 0;
        std::uint32_t freeList = 0;
        std::uint16_t itemSize = 0;
        std::uint16_t keySize = 0;
        std::uint16_t keyDec = 0;
        std::uint16_t maxItem = 0;
        std::uint16_t halfPage = 0;
        std::string keyExpr;
        bool unique = false;
    };

    struct Slot {
        std::uint32_t off = 0;  // 0: free
        bool dirty = false;
        int prev = -1;  // neighbours in its LRU list, most recent first
        int next = -1;
        std::uint16_t count = 0;
        bool leaf = true;
        bool checked = false;  // keys checked against the separators of the parent
        std::array<std::uint16_t, kMaxSlotItems> offs{};
        std::array<std::uint8_t, kPage> data{};
    };

    struct Frame {
        std::uint32_t page;
        int idx;  // top frame: the current entry; below: the child slot the path goes through
    };

    // A page taken apart for changes.
    struct Item {
        std::uint32_t child = 0;
        std::uint32_t recno = 0;
        std::string key;
    };
    struct Node {
        std::vector<Item> items;
        std::uint32_t right = 0;
    };

    Impl(std::filesystem::path path, Mode mode, int fd)
        : path_(std::move(path)), mode_(mode), fd_(fd) {
        slots_.reserve(kCacheSlots);  // grows on demand, never moves
        map_.reserve(kCacheSlots * 2);
    }
    ~Impl() {
        if (fd_ >= 0) ::close(fd_);
    }

    // ---- error reporting ---------------------------------------------------------------------

    ErrorAction report(int gen, int err, const std::string& detail, const char* op,
                       bool retry) const {
        return reportError(path_, gen, err, detail, op, retry);
    }

    // Runs f; damage or I/O failures go through the error path. Returns false when ignored.
    template <class F>
    bool guarded(const char* op, F&& f) {
        for (;;) {
            try {
                f();
                return true;
            } catch (const Damage& d) {
                setEof();
                if (report(gencode::kCorrupt, 0, d.detail, op, true) == ErrorAction::Retry)
                    continue;
                return false;
            } catch (const IoFailure& e) {
                setEof();
                if (report(e.gen, e.err, e.detail, op, true) == ErrorAction::Retry) continue;
                return false;
            }
        }
    }

    // ---- file and header ---------------------------------------------------------------------

    void readExact(std::uint8_t* buf, std::size_t n, std::uint64_t off) const {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd_, buf + done, n - done, static_cast<off_t>(off + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                throw IoFailure{gencode::kRead, errno, "Seite " + std::to_string(off)};
            }
            if (r == 0) damaged("Datei zu kurz bei Offset " + std::to_string(off + done));
            done += static_cast<std::size_t>(r);
        }
    }

    void writeExact(const std::uint8_t* buf, std::size_t n, std::uint64_t off) const {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pwrite(fd_, buf + done, n - done, static_cast<off_t>(off + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                throw IoFailure{gencode::kWrite, errno, "Seite " + std::to_string(off)};
            }
            done += static_cast<std::size_t>(r);
        }
    }

    std::uint64_t diskSize() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw IoFailure{gencode::kRead, errno, "fstat"};
        return static_cast<std::uint64_t>(st.st_size);
    }

    static Header parseHeader(const std::uint8_t* h, std::uint64_t fileSize) {
        Header hd;
        hd.signature = rd16(h);
        hd.version = rd16(h + 2);
        hd.root = rd32(h + 4);
        hd.freeList = rd32(h + 8);
        hd.itemSize = rd16(h + 12);
        hd.keySize = rd16(h + 14);
        hd.keyDec = rd16(h + 16);
        hd.maxItem = rd16(h + 18);
        hd.halfPage = rd16(h + 20);
        const char* expr = reinterpret_cast<const char*>(h + 22);
        hd.keyExpr.assign(expr, strnlen(expr, 256));
        hd.unique = h[278] != 0;
        if (hd.signature != 6 && hd.signature != 7)
            damaged("Kennung " + std::to_string(hd.signature));
        if (hd.keySize == 0 || hd.keySize > 256)
            damaged("Schlüssellänge " + std::to_string(hd.keySize));
        if (hd.itemSize != hd.keySize + 8) damaged("Eintragslänge " + std::to_string(hd.itemSize));
        if (hd.keyDec > hd.keySize) damaged("Dezimalstellen " + std::to_string(hd.keyDec));
        const std::uint32_t room = 2u * (hd.maxItem + 2u) + (hd.maxItem + 1u) * hd.itemSize;
        if (hd.maxItem < 2 || room > kPage)
            damaged("Einträge je Seite " + std::to_string(hd.maxItem));
        if (hd.halfPage == 0 || hd.halfPage > hd.maxItem)
            damaged("halbe Seite " + std::to_string(hd.halfPage));
        if (hd.root == 0 || hd.root % kPage != 0 || hd.root >= fileSize)
            damaged("Wurzelseite " + std::to_string(hd.root));
        return hd;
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

    // Shared: drop everything cached when another process changed the file.
    void refresh() {
        if (mode_ == Mode::Exclusive || dirtyCount_ > 0 || changed_ || headerDirty_) return;
        // Writers bump the version in the header with every change: one read tells.
        std::array<std::uint8_t, kHeaderCompare> h{};
        readExact(h.data(), kHeaderCompare, 0);
        if (h == headerBytes_) return;
        const bool positioned = !eof_ && !stack_.empty();
        const std::string key = curKey_;
        const std::uint32_t recno = curRec_;
        dropCache();
        setEof();
        loadHeader();
        // Back onto the same entry, or the one that now follows it.
        if (positioned && !findEntry(key, recno)) lowerBound(key, true, recno);
    }

    void writeHeader() {
        std::array<std::uint8_t, kPage> h{};
        readExact(h.data(), kPage, 0);  // keeps whatever follows the fields we know
        wr16(h.data(), hdr_.signature);
        wr16(h.data() + 2, hdr_.version);
        wr32(h.data() + 4, hdr_.root);
        wr32(h.data() + 8, hdr_.freeList);
        writeExact(h.data(), kPage, 0);
        std::memcpy(headerBytes_.data(), h.data(), kHeaderCompare);
    }

    // ---- page cache --------------------------------------------------------------------------

    // REQUIRES: no changes pending.
    void dropCache() {
        slots_.clear();
        map_.clear();
        free_.clear();
        lru_[0] = lru_[1] = List{};
        dirtyCount_ = 0;
        hint_ = nullptr;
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
        const std::uint8_t* d = s.data.data();
        const std::uint16_t count = rd16(d);
        if (count > hdr_.maxItem)
            damaged("Seite " + std::to_string(s.off) + ": " + std::to_string(count) + " Einträge");
        const std::uint32_t base = 2u * (hdr_.maxItem + 2u);
        std::bitset<kPage> seen;
        bool anyChild = false;
        for (int i = 0; i <= count; ++i) {
            const std::uint16_t o = rd16(d + 2 + 2 * i);
            if (o < base || o + hdr_.itemSize > kPage || seen[o])
                damaged("Seite " + std::to_string(s.off) + ": Eintragsverweis " +
                        std::to_string(o));
            seen[o] = true;
            s.offs[static_cast<std::size_t>(i)] = o;
            const std::uint32_t child = rd32(d + o);
            if (child != 0) {
                checkPageOffset(child);
                if (child == s.off)
                    damaged("Seite " + std::to_string(s.off) + " verweist auf sich selbst");
                anyChild = true;
            }
        }
        for (int i = 0; i + 1 < count; ++i) {
            if (std::memcmp(d + s.offs[static_cast<std::size_t>(i)] + 8,
                            d + s.offs[static_cast<std::size_t>(i) + 1] + 8, hdr_.keySize) > 0)
                damaged("Seite " + std::to_string(s.off) + ": Reihenfolge");
        }
        s.count = count;
        s.leaf = !anyChild;
    }

    // ---- LRU lists: [0] leaves, [1] inner pages ----

    struct List {
        int head = -1;
        int tail = -1;
        std::size_t size = 0;
    };

    int indexOf(const Slot& s) const { return static_cast<int>(&s - slots_.data()); }

    void link(Slot& s) {
        List& l = lru_[s.leaf ? 0 : 1];
        const int i = indexOf(s);
        s.prev = -1;
        s.next = l.head;
        if (l.head >= 0) slots_[static_cast<std::size_t>(l.head)].prev = i;
        l.head = i;
        if (l.tail < 0) l.tail = i;
        ++l.size;
    }

    void unlink(Slot& s) {
        List& l = lru_[s.leaf ? 0 : 1];
        if (s.prev >= 0)
            slots_[static_cast<std::size_t>(s.prev)].next = s.next;
        else
            l.head = s.next;
        if (s.next >= 0)
            slots_[static_cast<std::size_t>(s.next)].prev = s.prev;
        else
            l.tail = s.prev;
        s.prev = s.next = -1;
        --l.size;
    }

    void touch(Slot& s) {
        if (lru_[s.leaf ? 0 : 1].head == indexOf(s)) return;
        unlink(s);
        link(s);
    }

    // A slot to fill, not linked and not mapped.
    Slot& victim() {
        if (!free_.empty()) {
            Slot& s = slots_[static_cast<std::size_t>(free_.back())];
            free_.pop_back();
            return s;
        }
        if (slots_.size() < kCacheSlots) return slots_.emplace_back();
        const int which = (lru_[0].size >= kLeafSlots || lru_[1].size == 0) ? 0 : 1;
        Slot& s = slots_[static_cast<std::size_t>(lru_[which].tail)];
        if (s.dirty) {
            writeExact(s.data.data(), kPage, s.off);
            s.dirty = false;
            --dirtyCount_;
        }
        unlink(s);
        map_.erase(s.off);
        if (hint_ == &s) hint_ = nullptr;
        s.off = 0;
        return s;
    }

    const Slot& page(std::uint32_t off) { return pageMut(off); }

    Slot& pageMut(std::uint32_t off) {
        if (hint_ != nullptr && hint_->off == off) return *hint_;
        auto it = map_.find(off);
        if (it != map_.end()) {
            Slot& s = slots_[static_cast<std::size_t>(it->second)];
            touch(s);
            hint_ = &s;
            return s;
        }
        checkPageOffset(off);
        Slot& s = victim();
        s.dirty = false;
        s.checked = false;
        try {
            readExact(s.data.data(), kPage, off);
            s.off = off;
            parse(s);
        } catch (...) {
            s.off = 0;
            free_.push_back(indexOf(s));
            throw;
        }
        link(s);
        map_[off] = indexOf(s);
        hint_ = &s;
        return s;
    }

    std::uint32_t child(const Slot& s, int i) const {
        return rd32(s.data.data() + s.offs[static_cast<std::size_t>(i)]);
    }
    std::uint32_t recnoAt(const Slot& s, int i) const {
        return rd32(s.data.data() + s.offs[static_cast<std::size_t>(i)] + 4);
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

    // Writes a node into a page image: slots in order, offsets for every slot.
    void encodeInto(std::uint8_t* d, const Node& n) const {
        std::memset(d, 0, kPage);
        const std::uint32_t base = 2u * (hdr_.maxItem + 2u);
        wr16(d, static_cast<std::uint32_t>(n.items.size()));
        for (std::uint32_t i = 0; i <= hdr_.maxItem; ++i)
            wr16(d + 2 + 2 * i, base + i * hdr_.itemSize);
        for (std::size_t i = 0; i < n.items.size(); ++i) {
            std::uint8_t* p = d + base + i * hdr_.itemSize;
            wr32(p, n.items[i].child);
            wr32(p + 4, n.items[i].recno);
            std::memcpy(p + 8, n.items[i].key.data(), hdr_.keySize);
        }
        wr32(d + base + n.items.size() * hdr_.itemSize, n.right);
    }

    void store(std::uint32_t off, const Node& n) {
        Slot* s = nullptr;
        auto it = map_.find(off);
        if (it != map_.end()) {
            s = &slots_[static_cast<std::size_t>(it->second)];
            unlink(*s);
        } else {
            s = &victim();
            s->dirty = false;
            s->off = off;
            map_[off] = indexOf(*s);
        }
        encodeInto(s->data.data(), n);
        s->checked = false;
        parse(*s);
        link(*s);
        if (!s->dirty) {
            s->dirty = true;
            ++dirtyCount_;
        }
        hint_ = s;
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
        curKey_.clear();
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
        curKey_.assign(keyAt(s, f.idx));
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

    bool next() {
        if (eof_ || stack_.empty()) return false;
        Frame& f = stack_.back();
        {
            // Within a leaf: the page's own order was checked when it was read.
            const Slot& s = page(f.page);
            if (s.leaf && f.idx + 1 < s.count) {
                ++f.idx;
                curKey_.assign(keyAt(s, f.idx));
                curRec_ = recnoAt(s, f.idx);
                countStep();
                return true;
            }
        }
        prevKey_.assign(curKey_);
        ++f.idx;
        const bool ok = descendLeft(child(page(f.page), f.idx));
        if (ok) {
            countStep();
            if (compareBytes(curKey_, prevKey_) < 0) damaged("Reihenfolge der Schlüssel");
        }
        return ok;
    }

    bool prev() {
        if (eof_ || stack_.empty()) {
            if (bottom()) return true;
            bof_ = true;
            return false;
        }
        {
            Frame& f = stack_.back();
            const Slot& s = page(f.page);
            if (s.leaf && f.idx > 0) {
                --f.idx;
                curKey_.assign(keyAt(s, f.idx));
                curRec_ = recnoAt(s, f.idx);
                countStep();
                return true;
            }
        }
        savedStack_.assign(stack_.begin(), stack_.end());
        prevKey_.assign(curKey_);
        const std::uint32_t prevRec = curRec_;
        const Frame f = stack_.back();
        if (descendRight(child(page(f.page), f.idx))) {
            countStep();
            if (compareBytes(curKey_, prevKey_) > 0) damaged("Reihenfolge der Schlüssel");
            return true;
        }
        stack_.assign(savedStack_.begin(), savedStack_.end());
        curKey_.assign(prevKey_);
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
                int c = std::memcmp(keyAt(s, mid).data(), key.data(), key.size());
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
        if (lowerBound(k, true, recno) && curKey_ == k && curRec_ == recno) return true;
        // Foreign files need not keep equal keys in record order: walk the run of equal keys.
        if (!lowerBound(k, false, 0)) return false;
        while (curKey_ == k) {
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
            if (!eof_ && curKey_ == k) return;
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
            const std::string predKey = curKey_;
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
        auto it = map_.find(off);
        if (it != map_.end()) {
            Slot& s = slots_[static_cast<std::size_t>(it->second)];
            unlink(s);
            map_.erase(it);
            if (s.dirty) --dirtyCount_;
            s.dirty = false;
            s.off = 0;
            if (hint_ == &s) hint_ = nullptr;
            free_.push_back(indexOf(s));
        }
        freed_.emplace_back(off, hdr_.freeList);
        hdr_.freeList = off;
        headerDirty_ = true;
    }

    void flushAll() {
        if (mode_ == Mode::ReadOnly) return;
        if (dirtyCount_ == 0 && !headerDirty_ && !changed_) return;
        std::vector<Slot*> dirty;
        for (Slot& s : slots_)
            if (s.off != 0 && s.dirty) dirty.push_back(&s);
        std::sort(dirty.begin(), dirty.end(),
                  [](const Slot* a, const Slot* b) { return a->off < b->off; });
        for (Slot* s : dirty) {
            writeExact(s->data.data(), kPage, s->off);
            s->dirty = false;
        }
        dirtyCount_ = 0;
        for (const auto& [off, nextFree] : freed_) {
            std::array<std::uint8_t, kPage> empty{};
            wr32(empty.data(), nextFree);
            writeExact(empty.data(), kPage, off);
        }
        freed_.clear();
        if (changed_ || headerDirty_) {
            hdr_.version = static_cast<std::uint16_t>(hdr_.version + 1);
            writeHeader();
        }
        changed_ = false;
        headerDirty_ = false;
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

    std::vector<Slot> slots_;
    std::unordered_map<std::uint32_t, int> map_;
    std::vector<int> free_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> freed_;  // page, next empty page
    std::array<List, 2> lru_{};
    Slot* hint_ = nullptr;
    int dirtyCount_ = 0;
    bool headerDirty_ = false;
    bool changed_ = false;

    std::vector<Frame> stack_;
    std::vector<Frame> savedStack_;
    std::string prevKey_;
    bool typeKnown_ = false;
    bool eof_ = true;
    bool bof_ = false;
    std::string curKey_;
    std::uint32_t curRec_ = 0;
    std::uint64_t steps_ = 0;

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
        const int fd =
            ::open(path.c_str(), (mode == Mode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (reportError(path, gencode::kOpen, err, "", "ORDLISTADD", true) ==
                ErrorAction::Retry)
                continue;
            return nullptr;
        }
        auto impl = std::make_unique<Impl>(path, mode, fd);
        Impl* p = impl.get();
        bool retry = false;
        try {
            p->loadHeader();
            // The root page must be readable and sound before anyone relies on the file.
            p->page(p->hdr_.root);
            return std::unique_ptr<NtxFile>(new NtxFile(std::move(impl)));
        } catch (const Damage& d) {
            retry =
                p->report(gencode::kCorrupt, 0, d.detail, "ORDLISTADD", true) == ErrorAction::Retry;
        } catch (const IoFailure& e) {
            retry = p->report(e.gen, e.err, e.detail, "ORDLISTADD", true) == ErrorAction::Retry;
        }
        if (!retry) return nullptr;
    }
}

namespace {

struct TempFile {
    std::string name;
    int fd = -1;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!name.empty()) ::unlink(name.c_str());
    }
};

// Sequential page writer for the bulk load: pages are numbered in the order they are produced.
class PageWriter {
  public:
    explicit PageWriter(int fd) : fd_(fd) { buf_.reserve(kBuf); }
    std::uint32_t next() const {
        return static_cast<std::uint32_t>(kPage * (1 + written_ + buf_.size() / kPage));
    }
    void add(const std::uint8_t* page) {
        buf_.insert(buf_.end(), page, page + kPage);
        if (buf_.size() >= kBuf) drain();
    }
    void drain() {
        std::size_t done = 0;
        while (done < buf_.size()) {
            const ssize_t r = ::pwrite(fd_, buf_.data() + done, buf_.size() - done,
                                       static_cast<off_t>(kPage * (1 + written_) + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                throw IoFailure{gencode::kCreate, errno, "Schreiben"};
            }
            done += static_cast<std::size_t>(r);
        }
        written_ += buf_.size() / kPage;
        buf_.clear();
    }

  private:
    static constexpr std::size_t kBuf = 256 * kPage;
    int fd_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t written_ = 0;
};

// One entry while building: the first 8 key bytes as a big-endian number (so most comparisons
// are one integer compare), the record number, and where the rest of a longer key is kept.
struct SortEntry {
    std::uint64_t head;
    std::uint32_t recno;
    std::uint32_t tail;
};

struct BulkLoader {
    const std::vector<SortEntry>& ents;  // in index order
    const char* tails;                   // (keySize - 8) bytes per entry, for keys over 8 bytes
    int keySize;
    int maxItem;
    PageWriter& out;

    std::uint32_t base() const { return 2u * (static_cast<std::uint32_t>(maxItem) + 2u); }

    // Largest number of entries a tree of the given height holds: (max + 1)^h - 1.
    std::uint64_t capacity(int height) const {
        std::uint64_t c = 0;
        for (int h = 0; h < height; ++h)
            c = c * (static_cast<std::uint64_t>(maxItem) + 1) + static_cast<std::uint64_t>(maxItem);
        return c;
    }

    void putEntry(std::uint8_t* item, std::uint64_t i) const {
        const SortEntry& e = ents[i];
        wr32(item + 4, e.recno);
        const std::size_t ks = static_cast<std::size_t>(keySize);
        for (std::size_t b = 0; b < std::min<std::size_t>(ks, 8); ++b)
            item[8 + b] = static_cast<std::uint8_t>(e.head >> (56 - 8 * b));
        if (ks > 8)
            std::memcpy(item + 16, tails + static_cast<std::size_t>(e.tail) * (ks - 8), ks - 8);
    }

    // Writes the subtree holding entries [lo, lo + n) with the given height; returns its page.
    std::uint32_t build(std::uint64_t lo, std::uint64_t n, int height) {
        std::array<std::uint8_t, kPage> page{};
        const std::uint32_t itemSize = static_cast<std::uint32_t>(keySize) + 8;
        for (int i = 0; i <= maxItem; ++i)
            wr16(page.data() + 2 + 2 * i, base() + static_cast<std::uint32_t>(i) * itemSize);
        auto item = [&](std::uint64_t slot) { return page.data() + base() + slot * itemSize; };
        if (height == 1) {
            wr16(page.data(), static_cast<std::uint32_t>(n));
            for (std::uint64_t i = 0; i < n; ++i) putEntry(item(i), lo + i);
        } else {
            // Children: ceil((n + 1) / (sub + 1)), as even as possible, one entry between two.
            const std::uint64_t sub = capacity(height - 1);
            const std::uint64_t k = (n + 1 + sub) / (sub + 1);
            const std::uint64_t inChildren = n - (k - 1);
            std::uint64_t pos = lo;
            wr16(page.data(), static_cast<std::uint32_t>(k - 1));
            for (std::uint64_t c = 0; c < k; ++c) {
                const std::uint64_t size = inChildren / k + (c < inChildren % k ? 1 : 0);
                const std::uint32_t childPage = build(pos, size, height - 1);
                pos += size;
                wr32(item(c), childPage);
                if (c + 1 < k) putEntry(item(c), pos++);
            }
        }
        const std::uint32_t off = out.next();
        out.add(page.data());
        return off;
    }
};

}  // namespace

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
    const std::size_t ks = static_cast<std::size_t>(spec.keySize);
    const std::size_t tailSize = ks > 8 ? ks - 8 : 0;
    const int maxItem = maxItemsFor(spec.keySize);

    // Collect: keys blank-padded or cut to the key size.
    std::vector<SortEntry> ents;
    std::vector<char> tails;
    ents.reserve(1 << 16);
    {
        std::string key;
        std::uint32_t recno = 0;
        while (next(key, recno)) {
            key.resize(ks, ' ');
            std::uint64_t h = 0;
            for (std::size_t b = 0; b < 8; ++b)
                h = h << 8 | (b < ks ? static_cast<unsigned char>(key[b]) : 0u);
            if (tailSize > 0) tails.insert(tails.end(), key.begin() + 8, key.end());
            ents.push_back(SortEntry{h, recno, static_cast<std::uint32_t>(ents.size())});
        }
    }
    // Index order; equal keys in record order.
    const char* td = tails.data();
    std::sort(ents.begin(), ents.end(), [&](const SortEntry& a, const SortEntry& b) {
        if (a.head != b.head) return a.head < b.head;
        if (tailSize > 0) {
            const int c = std::memcmp(td + static_cast<std::size_t>(a.tail) * tailSize,
                                      td + static_cast<std::size_t>(b.tail) * tailSize, tailSize);
            if (c != 0) return c < 0;
        }
        return a.recno < b.recno;
    });
    if (spec.unique) {
        auto same = [&](const SortEntry& a, const SortEntry& b) {
            return a.head == b.head &&
                   (tailSize == 0 ||
                    std::memcmp(td + static_cast<std::size_t>(a.tail) * tailSize,
                                td + static_cast<std::size_t>(b.tail) * tailSize, tailSize) == 0);
        };
        ents.erase(std::unique(ents.begin(), ents.end(), same), ents.end());
    }
    const std::uint64_t count = ents.size();

    TempFile tmp;
    tmp.name = path.string() + ".XXXXXX";
    std::vector<char> nameBuf(tmp.name.begin(), tmp.name.end());
    nameBuf.push_back('\0');
    tmp.fd = ::mkstemp(nameBuf.data());
    if (tmp.fd < 0) {
        tmp.name.clear();
        return fail(gencode::kCreate, errno, "");
    }
    tmp.name.assign(nameBuf.data());
    try {
        PageWriter out(tmp.fd);
        BulkLoader loader{ents, tails.data(), spec.keySize, maxItem, out};
        int height = 1;
        while (loader.capacity(height) < count) ++height;
        const std::uint32_t root = loader.build(0, count, height);
        out.drain();

        std::array<std::uint8_t, kPage> h{};
        wr16(h.data(), kSignature);
        wr16(h.data() + 2, 1);
        wr32(h.data() + 4, root);
        wr32(h.data() + 8, 0);
        wr16(h.data() + 12, static_cast<std::uint32_t>(spec.keySize) + 8);
        wr16(h.data() + 14, static_cast<std::uint32_t>(spec.keySize));
        wr16(h.data() + 16, static_cast<std::uint32_t>(spec.keyDec));
        wr16(h.data() + 18, static_cast<std::uint32_t>(maxItem));
        wr16(h.data() + 20, static_cast<std::uint32_t>(maxItem / 2));
        std::memcpy(h.data() + 22, spec.keyExpr.data(), spec.keyExpr.size());
        h[278] = spec.unique ? 1 : 0;
        if (::pwrite(tmp.fd, h.data(), kPage, 0) != static_cast<ssize_t>(kPage))
            throw IoFailure{gencode::kCreate, errno, "Kopf"};
        // mkstemp makes the file private; give it the usual permissions of a new file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(tmp.fd, 0666 & ~mask) != 0 || ::fsync(tmp.fd) != 0)
            throw IoFailure{gencode::kCreate, errno, "fsync"};
        ::close(tmp.fd);
        tmp.fd = -1;
        if (::rename(tmp.name.c_str(), path.c_str()) != 0)
            throw IoFailure{gencode::kCreate, errno, "rename"};
        tmp.name.clear();
    } catch (const IoFailure& e) {
        return fail(e.gen, e.err, e.detail);
    }
    {
        // Make the rename itself durable.
        const std::filesystem::path dir =
            path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    auto file = open(path, Mode::Exclusive);
    if (file) file->impl_->spec_.keyType = spec.keyType == 0 ? 'C' : spec.keyType;
    return file;
}

const NtxSpec& NtxFile::spec() const { return impl_->spec_; }
const std::filesystem::path& NtxFile::path() const { return impl_->path_; }

bool NtxFile::seek(std::string_view key, bool soft) {
    bool found = false;
    impl_->guarded("DBSEEK", [&] {
        impl_->refresh();
        const std::string_view k = key.substr(0, impl_->hdr_.keySize);
        found = impl_->lowerBound(k, false, 0) &&
                std::memcmp(impl_->curKey_.data(), k.data(), k.size()) == 0;
        if (!found && !soft) impl_->setEof();
    });
    return found;
}

bool NtxFile::gotoEntry(std::string_view key, std::uint32_t recno) {
    bool found = false;
    impl_->guarded("DBGOTO", [&] {
        impl_->refresh();
        found = impl_->findEntry(key, recno);
        if (!found) impl_->setEof();
    });
    return found;
}

void NtxFile::goTop() {
    impl_->guarded("DBGOTOP", [&] {
        impl_->refresh();
        impl_->top();
        if (impl_->eof_) impl_->bof_ = true;
    });
}

void NtxFile::goBottom() {
    impl_->guarded("DBGOBOTTOM", [&] {
        impl_->refresh();
        impl_->bottom();
        if (impl_->eof_) impl_->bof_ = true;
    });
}

std::int64_t NtxFile::skip(std::int64_t n) {
    std::int64_t moved = 0;
    impl_->guarded("DBSKIP", [&] {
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

bool NtxFile::eof() const { return impl_->eof_; }
bool NtxFile::bof() const { return impl_->bof_; }
std::uint32_t NtxFile::recno() const { return impl_->eof_ ? 0 : impl_->curRec_; }
std::string_view NtxFile::key() const {
    return impl_->eof_ ? std::string_view() : std::string_view(impl_->curKey_);
}

std::uint32_t NtxFile::keyNo() const {
    if (impl_->eof_) return 0;
    std::uint32_t no = 0;
    impl_->guarded("ORDKEYNO", [&] { no = impl_->position(); });
    return no;
}

std::uint32_t NtxFile::keyCount() const {
    std::uint32_t count = 0;
    impl_->guarded("ORDKEYCOUNT", [&] {
        impl_->refresh();
        count = impl_->total();
    });
    return count;
}

void NtxFile::insert(std::string_view key, std::uint32_t recno) {
    impl_->guarded("ORDKEYADD", [&] {
        impl_->requireWritable();
        impl_->refresh();
        impl_->insertEntry(key, recno);
    });
}

bool NtxFile::remove(std::string_view key, std::uint32_t recno) {
    bool removed = false;
    impl_->guarded("ORDKEYDEL", [&] {
        impl_->requireWritable();
        impl_->refresh();
        removed = impl_->removeEntry(key, recno);
    });
    return removed;
}

void NtxFile::flush() {
    impl_->guarded("DBCOMMIT", [&] { impl_->flushAll(); });
}

}  // namespace plat::table
