#include "platform/table/ntxbuild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "platform/file/file.h"
#include "platform/table/ntxformat.h"

namespace plat::table::ntx {
namespace {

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
        if (!file::writeAt(fd_, buf_.data(), buf_.size(), kPage * (1 + written_)))
            throw IoFailure{gencode::kCreate, errno, "Schreiben"};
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
        encodeFixed32(item + 4, e.recno);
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
            encodeFixed16(page.data() + 2 + 2 * i,
                          base() + static_cast<std::uint32_t>(i) * itemSize);
        auto item = [&](std::uint64_t slot) { return page.data() + base() + slot * itemSize; };
        if (height == 1) {
            encodeFixed16(page.data(), static_cast<std::uint32_t>(n));
            for (std::uint64_t i = 0; i < n; ++i) putEntry(item(i), lo + i);
        } else {
            // Children: ceil((n + 1) / (sub + 1)), as even as possible, one entry between two.
            const std::uint64_t sub = capacity(height - 1);
            const std::uint64_t k = (n + 1 + sub) / (sub + 1);
            const std::uint64_t inChildren = n - (k - 1);
            std::uint64_t pos = lo;
            encodeFixed16(page.data(), static_cast<std::uint32_t>(k - 1));
            for (std::uint64_t c = 0; c < k; ++c) {
                const std::uint64_t size = inChildren / k + (c < inChildren % k ? 1 : 0);
                const std::uint32_t childPage = build(pos, size, height - 1);
                pos += size;
                encodeFixed32(item(c), childPage);
                if (c + 1 < k) putEntry(item(c), pos++);
            }
        }
        const std::uint32_t off = out.next();
        out.add(page.data());
        return off;
    }
};

// Earlier builds wrote into "<index>.XXXXXX" (mkstemp) and a kill -9 left that file behind.
// One is removed when it is an hour old, has the six-character suffix mkstemp gives (not one word
// of one case, as a person would name a copy: "ZEMART.NTX.SICHER") and holds what a build wrote
// (nothing yet, a zero header page, or an NTX header).
bool looksLikeOldBuildTemp(const std::filesystem::path& file, const std::string& indexName) {
    const std::string name = file.filename().string();
    if (name.size() != indexName.size() + 7 || name.compare(0, indexName.size(), indexName) != 0 ||
        name[indexName.size()] != '.')
        return false;
    const std::string_view suffix = std::string_view(name).substr(indexName.size() + 1);
    bool lower = false, upper = false, digit = false;
    for (const char c : suffix) {
        if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= 'A' && c <= 'Z')
            upper = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else
            return false;
    }
    if (!digit && (lower != upper)) return false;
    const int fd = file::openRegular(file.string(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    std::array<std::uint8_t, 2> head{};
    const bool old = ::fstat(fd, &st) == 0 && std::time(nullptr) - st.st_mtime >= 3600;
    const std::int64_t got = old ? file::readAt(fd, head.data(), head.size(), 0) : -1;
    ::close(fd);
    if (got < 0) return false;
    const unsigned sig = static_cast<unsigned>(head[0] | head[1] << 8);
    return got < 2 || sig == 0 || sig == kSignature || sig == kSignature + 1;
}

void removeOldBuildTemps(const std::filesystem::path& path) {
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    const std::string indexName = path.filename().string();
    std::error_code ec;
    std::vector<std::filesystem::path> old;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (looksLikeOldBuildTemp(it->path(), indexName)) old.push_back(it->path());
    }
    for (const auto& f : old) std::filesystem::remove(f, ec);
}

}  // namespace

void buildIndexFile(const std::filesystem::path& path, const NtxSpec& spec,
                    const std::function<bool(std::string& key, std::uint32_t& recno)>& next) {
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

    removeOldBuildTemps(path);
    file::TempFile tmp;
    if (const int err = tmp.create(path.string())) throw IoFailure{gencode::kCreate, err, ""};
    PageWriter out(tmp.fd());
    BulkLoader loader{ents, tails.data(), spec.keySize, maxItem, out};
    int height = 1;
    while (loader.capacity(height) < count) ++height;
    Header h;
    h.version = 1;
    h.root = loader.build(0, count, height);
    out.drain();
    h.itemSize = static_cast<std::uint16_t>(spec.keySize + 8);
    h.keySize = static_cast<std::uint16_t>(spec.keySize);
    h.keyDec = static_cast<std::uint16_t>(spec.keyDec);
    h.maxItem = static_cast<std::uint16_t>(maxItem);
    h.halfPage = static_cast<std::uint16_t>(maxItem / 2);
    h.keyExpr = spec.keyExpr;
    h.unique = spec.unique;
    const std::array<std::uint8_t, kPage> page = newHeaderPage(h);
    if (!file::writeAt(tmp.fd(), page.data(), kPage, 0))
        throw IoFailure{gencode::kCreate, errno, "Kopf"};
    if (const int err = tmp.commit()) throw IoFailure{gencode::kCreate, err, "rename"};
}

}  // namespace plat::table::ntx
