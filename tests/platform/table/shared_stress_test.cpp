// Readers walk and seek a shared table through its index while other processes append through
// it under the file lock, as the back office does while an evaluation runs. No reader may report
// a healthy index as damaged, and no walk may miss an entry that was committed when it began.
// Runs a few seconds; VOK_STRESS_SECONDS makes it longer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/table/dbf_testutil.h"
#include "platform/table/stress_support.h"
#include "platform/table/workarea.h"

namespace plat::table {
namespace {

using testing::child;
using testing::fail;
using testing::TempDir;

constexpr int kWriters = 2;
constexpr int kReaders = 2;
constexpr std::uint32_t kInitial = 20000;
constexpr int kBatch = 20;

// What the processes share: how many records each writer has committed, the stop flag, and the
// first failure as text.
struct Shared {
    std::atomic<std::uint32_t> committed[kWriters + 1];
    std::atomic<bool> stop;
    std::atomic<int> failed;
    std::atomic<std::uint64_t> walks;
    std::atomic<std::uint64_t> seeks;
    char message[512];
};

// Keys spread over the whole tree, so that appends split pages everywhere.
std::string keyOf(int writer, std::uint32_t i) {
    std::uint64_t x = (static_cast<std::uint64_t>(writer) << 32 | i) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%010llu", static_cast<unsigned long long>(x % 10000000000ull));
    return buf;
}

// Errors end the child with their text in the shared block.
void installHandler(Shared& s, const char* who) {
    setErrorHandler([&s, who](const ErrorInfo& info) -> ErrorAction {
        fail(s, std::string(who) + ": " + describe(info));
        _exit(3);
    });
}

void writer(Shared& s, const std::filesystem::path& dir, int w) {
    installHandler(s, "Schreiber");
    Workspace ws;
    if (!ws.use(dir / "T.DBF", "T", OpenMode::Shared)) _exit(4);
    WorkArea& a = ws.current();
    a.setIndex({dir / "T.NTX"});
    std::uint32_t i = 0;
    while (!s.stop) {
        if (!a.flock()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        for (int k = 0; k < kBatch; ++k, ++i) {
            a.append();
            a.fieldPut(1, Value(keyOf(w, i)));
            a.fieldPut(2, Value(static_cast<double>(w)));
        }
        a.commit();
        a.unlock();
        s.committed[w] += kBatch;
    }
    ws.closeAll();
}

std::uint32_t committedNow(Shared& s) {
    std::uint32_t n = 0;
    for (int w = 0; w <= kWriters; ++w) n += s.committed[w];
    return n;
}

void reader(Shared& s, const std::filesystem::path& dir, int r) {
    installHandler(s, "Leser");
    Workspace ws;
    if (!ws.use(dir / "T.DBF", "T", OpenMode::Shared)) _exit(4);
    WorkArea& a = ws.current();
    a.setIndex({dir / "T.NTX"});
    std::mt19937 rng(static_cast<unsigned>(r) + 11);
    while (!s.stop) {
        const std::uint32_t before = committedNow(s);
        const std::uint32_t seen = testing::walkInOrder(s, a);
        if (s.stop) break;
        if (seen < before) {
            fail(s, "Leser: Durchlauf sah " + std::to_string(seen) + " von mindestens " +
                        std::to_string(before) + " Einträgen");
        }
        ++s.walks;
        for (int k = 0; k < 200 && !s.stop; ++k) {
            const int w = static_cast<int>(rng() % (kWriters + 1));
            const std::uint32_t n = s.committed[w];
            if (n == 0) continue;
            const std::string key = keyOf(w, rng() % n);
            if (!a.seek(Value(key)) || a.fieldText(1) != key) {
                fail(s, "Leser: Schlüssel " + key + " nicht gefunden");
            }
            ++s.seeks;
        }
    }
    ws.closeAll();
}

// Runs the writers and readers for the stress time. `stallWriters`: a writer is stopped now and
// then for longer than a reader waits for a change on its way, as a loaded machine does to it.
void run(bool stallWriters) {
    TempDir dir;
    DbfFile::create(dir / "T.DBF", {{"K", 'C', 10, 0}, {"W", 'N', 2, 0}});
    {
        Workspace ws;
        ASSERT_TRUE(ws.use(dir / "T.DBF", "T", OpenMode::Exclusive));
        WorkArea& a = ws.current();
        for (std::uint32_t i = 0; i < kInitial; ++i) {
            a.append();
            a.fieldPut(1, Value(keyOf(kWriters, i)));
            a.fieldPut(2, Value(static_cast<double>(kWriters)));
        }
        a.createIndex(dir / "T.NTX", "K");
    }
    Shared* s = testing::mapShared<Shared>();
    ASSERT_NE(s, nullptr);
    s->committed[kWriters] = kInitial;

    double seconds = 3;
    if (const char* e = std::getenv("VOK_STRESS_SECONDS")) seconds = std::atof(e);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) child(*s, "Schreiber", [&] { writer(*s, dir.path(), w); });
        children.push_back(pid);
    }
    for (int r = 0; r < kReaders; ++r) {
        const pid_t pid = ::fork();
        if (pid == 0) child(*s, "Leser", [&] { reader(*s, dir.path(), r); });
        children.push_back(pid);
    }
    const std::vector<pid_t> writers(children.begin(), children.begin() + kWriters);
    const int ntx = ::open((dir.path() / "T.NTX").c_str(), O_RDONLY);
    ASSERT_GE(ntx, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::mt19937 rng(7);
    while (!s->stop && std::chrono::steady_clock::now() < until) {
        if (!stallWriters) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // Catch the writers while one of them is between its first page and its header: the
        // header's version is odd then.
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 20));
        std::uint8_t version[2] = {0, 0};
        while (!s->stop && std::chrono::steady_clock::now() < until &&
               (::pread(ntx, version, 2, 2) != 2 || (version[0] & 1) == 0)) {
        }
        for (const pid_t pid : writers) ::kill(pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const pid_t pid : writers) ::kill(pid, SIGCONT);
    }
    s->stop = true;
    ::close(ntx);
    testing::reapChildren(*s, children);
    std::printf("%llu walks, %llu seeks, %u entries at the end\n",
                static_cast<unsigned long long>(s->walks.load()),
                static_cast<unsigned long long>(s->seeks.load()), committedNow(*s));

    // The file is sound afterwards and holds every committed entry.
    Workspace ws;
    ASSERT_TRUE(ws.use(dir / "T.DBF", "T", OpenMode::Exclusive));
    WorkArea& a = ws.current();
    a.setIndex({dir / "T.NTX"});
    std::uint32_t count = 0;
    for (a.goTop(); !a.eof(); a.skip(1)) ++count;
    EXPECT_EQ(count, committedNow(*s));
    testing::unmapShared(s);
}

TEST(SharedIndex, ReadersSeeEveryCommittedEntryWhileWritersAppend) { run(false); }

TEST(SharedIndex, ReadersSeeEveryCommittedEntryWhileWritersStall) { run(true); }

}  // namespace
}  // namespace plat::table
