// Readers walk and seek a shared table through its NTX index while a writer that is not this
// engine appends records and inserts their keys into the index file in place: pages written
// where they stand, a split into a new page at the end of the file, the header's root after the
// pages. It turns the version once per change, after the pages or before them, as xBase
// programs do, not odd before and even after as our own writers do.
//
// A reader without locks cannot tell such a writer's half-done change from a finished one: a
// split moves half a page's keys into a new page before the parent points there, so an entry can
// be out of reach for that moment. What holds and is asserted: no damage is reported for the
// sound index (a surprise is looked at again once the header moves on), nothing crashes, a walk
// gives its keys in order, and the file is whole afterwards (our engine and Perl's XBase read
// every entry). Entries a walk or a seek missed are counted and printed.
// Runs a few seconds; VOK_STRESS_SECONDS makes it longer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file/coding.h"
#include "platform/table/dbf_testutil.h"
#include "platform/table/fixtures/ntx_fixture.h"
#include "platform/table/stress_support.h"
#include "platform/table/workarea.h"
#include "support/xbase_perl.h"

namespace plat::table {
namespace {

using testing::child;
using testing::fail;
using testing::TempDir;

constexpr int kReaders = 2;
constexpr std::uint32_t kInitial = 20000;
constexpr std::uint32_t kPage = 1024;

// K C(10) | SERIAL N(8); record n holds keyOf(n), keys spread over the whole tree.
constexpr std::uint32_t kHeaderLength = 32 + 2 * 32 + 1;
constexpr std::uint32_t kRecordLength = 1 + 10 + 8;

std::string keyOf(std::uint32_t n) {
    std::uint64_t x = n * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%010llu", static_cast<unsigned long long>(x % 10000000000ull));
    return buf;
}

std::string recordOf(std::uint32_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %s%8u", keyOf(n).c_str(), n);
    return buf;
}

std::string tableImage(std::uint32_t count) {
    std::string image(kHeaderLength, '\0');
    auto* h = reinterpret_cast<unsigned char*>(image.data());
    h[0] = 0x03;
    h[1] = 126, h[2] = 12, h[3] = 17;
    file::encodeFixed32(h + 4, count);
    file::encodeFixed16(h + 8, kHeaderLength);
    file::encodeFixed16(h + 10, kRecordLength);
    std::memcpy(h + 32, "K", 1);
    h[32 + 11] = 'C';
    h[32 + 16] = 10;
    std::memcpy(h + 64, "SERIAL", 6);
    h[64 + 11] = 'N';
    h[64 + 16] = 8;
    h[96] = 0x0D;
    for (std::uint32_t n = 1; n <= count; ++n) image += recordOf(n);
    image += '\x1a';
    return image;
}

// An NTX inserter from the published layout (see the file comment for its order of writes).
class ForeignNtx {
  public:
    // `versionFirst`: the header's version turns before the pages are written, not after.
    ForeignNtx(const std::filesystem::path& path, bool versionFirst)
        : fd_(::open(path.c_str(), O_RDWR)), versionFirst_(versionFirst) {
        unsigned char h[24] = {};
        if (fd_ < 0 || ::pread(fd_, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h))
            throw std::runtime_error("Index nicht lesbar");
        version_ = file::decodeFixed16(h + 2);
        root_ = file::decodeFixed32(h + 4);
        itemSize_ = file::decodeFixed16(h + 12);
        keySize_ = file::decodeFixed16(h + 14);
        max_ = file::decodeFixed16(h + 18);
        end_ = static_cast<std::uint32_t>(::lseek(fd_, 0, SEEK_END));
    }
    ~ForeignNtx() { ::close(fd_); }
    ForeignNtx(const ForeignNtx&) = delete;
    ForeignNtx& operator=(const ForeignNtx&) = delete;

    void insert(const std::string& key, std::uint32_t recno) {
        unsigned char h[6];
        if (versionFirst_) {
            file::encodeFixed16(h, ++version_);
            put(h, 2, 2);
        }
        if (auto up = insertAt(root_, {0, recno, key})) {
            const std::uint32_t root = end_;
            end_ += kPage;
            write(root, {{*up}, root_});
            root_ = root;
        }
        if (!versionFirst_) ++version_;
        file::encodeFixed16(h, version_);
        file::encodeFixed32(h + 2, root_);
        put(h, sizeof h, 2);
    }

  private:
    struct Item {
        std::uint32_t left;
        std::uint32_t recno;
        std::string key;
    };
    struct Page {
        std::vector<Item> items;
        std::uint32_t right;  // the rightmost child
    };

    static bool before(const Item& a, const Item& b) {
        return a.key != b.key ? a.key < b.key : a.recno < b.recno;
    }

    // Inserts below `at`; returns the entry to put into the parent when the page split (its left
    // child the new lower half; the page itself keeps the upper half).
    std::optional<Item> insertAt(std::uint32_t at, Item item) {
        Page p = read(at);
        const auto pos = std::upper_bound(p.items.begin(), p.items.end(), item, before);
        const std::size_t i = static_cast<std::size_t>(pos - p.items.begin());
        if (p.right != 0) {
            auto up = insertAt(i < p.items.size() ? p.items[i].left : p.right, item);
            if (!up) return std::nullopt;
            item = *up;
        }
        p.items.insert(p.items.begin() + static_cast<std::ptrdiff_t>(i), item);
        if (p.items.size() <= max_) {
            write(at, p);
            return std::nullopt;
        }
        const std::size_t h = p.items.size() / 2;
        Item median = p.items[h];
        Page lower{{p.items.begin(), p.items.begin() + static_cast<std::ptrdiff_t>(h)},
                   median.left};
        Page upper{{p.items.begin() + static_cast<std::ptrdiff_t>(h) + 1, p.items.end()}, p.right};
        median.left = end_;
        end_ += kPage;
        write(median.left, lower);
        write(at, upper);
        return median;
    }

    std::size_t slot(std::size_t j) const { return 2 + 2 * (max_ + 1) + j * itemSize_; }

    Page read(std::uint32_t at) const {
        std::string b(kPage, '\0');
        if (::pread(fd_, b.data(), kPage, at) != static_cast<ssize_t>(kPage))
            throw std::runtime_error("Indexseite nicht lesbar");
        const auto* u = reinterpret_cast<const unsigned char*>(b.data());
        const std::size_t count = file::decodeFixed16(u);
        Page p{{}, 0};
        for (std::size_t j = 0; j <= count; ++j) {
            const unsigned char* it = u + file::decodeFixed16(u + 2 + 2 * j);
            if (j == count) {
                p.right = file::decodeFixed32(it);
            } else {
                p.items.push_back({file::decodeFixed32(it), file::decodeFixed32(it + 4),
                                   std::string(reinterpret_cast<const char*>(it + 8), keySize_)});
            }
        }
        return p;
    }

    void write(std::uint32_t at, const Page& p) {
        std::string b(kPage, '\0');
        auto* u = reinterpret_cast<unsigned char*>(b.data());
        file::encodeFixed16(u, static_cast<std::uint16_t>(p.items.size()));
        for (std::size_t j = 0; j <= max_; ++j)
            file::encodeFixed16(u + 2 + 2 * j, static_cast<std::uint16_t>(slot(j)));
        for (std::size_t j = 0; j < p.items.size(); ++j) {
            file::encodeFixed32(u + slot(j), p.items[j].left);
            file::encodeFixed32(u + slot(j) + 4, p.items[j].recno);
            std::memcpy(u + slot(j) + 8, p.items[j].key.data(), keySize_);
        }
        file::encodeFixed32(u + slot(p.items.size()), p.right);
        put(u, kPage, at);
    }

    void put(const void* bytes, std::size_t n, std::uint64_t at) {
        if (::pwrite(fd_, bytes, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
            throw std::runtime_error(std::string("Schreibfehler: ") + std::strerror(errno));
    }

    int fd_;
    bool versionFirst_;
    std::uint16_t version_ = 0;
    std::uint32_t root_ = 0;
    std::size_t itemSize_ = 0;
    std::size_t keySize_ = 0;
    std::size_t max_ = 0;
    std::uint32_t end_ = 0;
};

struct Shared {
    std::atomic<std::uint32_t> committed;  // records and keys 1..committed are complete on disk
    std::atomic<bool> stop;
    std::atomic<int> failed;
    std::atomic<std::uint64_t> walks;
    std::atomic<std::uint64_t> seeks;
    std::atomic<std::uint64_t> shortWalks;  // walks that missed a key there when they began
    std::atomic<std::uint64_t> missedSeeks;
    char message[512];
};

void writer(Shared& s, const std::filesystem::path& dir, bool versionFirst) {
    const int fd = ::open((dir / "T.DBF").c_str(), O_RDWR);
    if (fd < 0) throw std::runtime_error("Tabelle nicht zu öffnen");
    ForeignNtx index(dir / "T.NTX", versionFirst);
    std::uint32_t n = kInitial;
    while (!s.stop) {
        for (int k = 0; k < 1 && !s.stop; ++k) {
            ++n;
            const std::string record = recordOf(n) + '\x1a';
            unsigned char count[4];
            file::encodeFixed32(count, n);
            const off_t at = kHeaderLength + static_cast<off_t>(n - 1) * kRecordLength;
            if (::pwrite(fd, record.data(), record.size(), at) !=
                    static_cast<ssize_t>(record.size()) ||
                ::pwrite(fd, count, 4, 4) != 4)
                throw std::runtime_error("Schreibfehler in der Tabelle");
            index.insert(keyOf(n), n);
            s.committed = n;
        }
        // Some hundred keys a second: each one makes the readers drop their cached pages.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ::close(fd);
}

void reader(Shared& s, const std::filesystem::path& dir, int r) {
    const ScopedErrorHandler onError([&s](const ErrorInfo& info) -> ErrorAction {
        fail(s, "Leser: " + describe(info));
        _exit(3);
    });
    Workspace ws;
    if (!ws.use(dir / "T.DBF", "T", OpenMode::Shared)) _exit(4);
    WorkArea& a = ws.current();
    a.setIndex({dir / "T.NTX"});
    std::mt19937 rng(static_cast<unsigned>(r) + 5);
    while (!s.stop) {
        const std::uint32_t before = s.committed;
        const std::uint32_t seen = testing::walkInOrder(s, a);
        if (s.stop) break;
        if (seen < before) ++s.shortWalks;
        ++s.walks;
        for (int k = 0; k < 200 && !s.stop; ++k) {
            const std::uint32_t n = 1 + static_cast<std::uint32_t>(rng() % s.committed);
            if (!a.seek(Value(keyOf(n))) || a.recno() != n) ++s.missedSeeks;
            ++s.seeks;
        }
    }
    ws.closeAll();
}

// The parameter: the writer turns the version before its pages instead of after them.
class ForeignIndexWriter : public ::testing::TestWithParam<bool> {};

TEST_P(ForeignIndexWriter, NoDamageAndTheFileStaysWhole) {
    TempDir dir;
    testsupport::writeFile(dir / "T.DBF", tableImage(kInitial));
    std::vector<ntxfix::Entry> entries;
    for (std::uint32_t n = 1; n <= kInitial; ++n) entries.push_back({keyOf(n), n});
    ntxfix::Options opt;
    opt.keyExpr = "K";
    ntxfix::writeNtx((dir / "T.NTX").string(), opt, entries);

    Shared* s = testing::mapShared<Shared>();
    ASSERT_NE(s, nullptr);
    s->committed = kInitial;

    double seconds = 2;
    if (const char* e = std::getenv("VOK_STRESS_SECONDS")) seconds = std::atof(e);
    std::vector<pid_t> children;
    const pid_t w = ::fork();
    if (w == 0) child(*s, "Schreiber", [&] { writer(*s, dir.path(), GetParam()); });
    children.push_back(w);
    for (int r = 0; r < kReaders; ++r) {
        const pid_t pid = ::fork();
        if (pid == 0) child(*s, "Leser", [&] { reader(*s, dir.path(), r); });
        children.push_back(pid);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Each reader finishes a walk at least, however slow a loaded machine makes it.
    const auto limit = until + std::chrono::seconds(60);
    while (!s->stop && (std::chrono::steady_clock::now() < until ||
                        (s->walks < kReaders && std::chrono::steady_clock::now() < limit)))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s->stop = true;
    testing::reapChildren(*s, children);
    std::printf("%llu walks (%llu missed a key), %llu seeks (%llu missed), %u keys at the end\n",
                static_cast<unsigned long long>(s->walks.load()),
                static_cast<unsigned long long>(s->shortWalks.load()),
                static_cast<unsigned long long>(s->seeks.load()),
                static_cast<unsigned long long>(s->missedSeeks.load()), s->committed.load());

    // The writer's index is a sound NTX holding every key: for our engine and for Perl's XBase.
    const std::uint32_t total = s->committed;
    {
        Workspace ws;
        ASSERT_TRUE(ws.use(dir / "T.DBF", "T", OpenMode::Exclusive));
        WorkArea& a = ws.current();
        a.setIndex({dir / "T.NTX"});
        std::uint32_t count = 0;
        std::string last;
        for (a.goTop(); !a.eof(); a.skip(1), ++count) {
            ASSERT_GE(a.orderKey(), last);
            ASSERT_EQ(a.fieldText(1), keyOf(a.recno()));
            last.assign(a.orderKey());
        }
        EXPECT_EQ(count, total);
    }
    const auto idx =
        testsupport::xbaseLines(testsupport::xbaseDump(dir / "T.DBF", dir / "T.NTX"), "IDX");
    EXPECT_EQ(idx.size(), total);
    testing::unmapShared(s);
}

INSTANTIATE_TEST_SUITE_P(Orders, ForeignIndexWriter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "VersionBeforePages"
                                                           : "VersionAfterPages");
                         });

}  // namespace
}  // namespace plat::table
