// Readers walk and seek a shared table in record order while a writer that is not this engine
// appends records and rewrites others in place: Perl's XBase, and a small writer here that follows
// the published layout and updates the header count after the record, before it, or moves the end
// mark first. No reader may report damage or read a record wrong that was complete when its walk
// began, and every such record is seen, each once.
//
// Linux does not make a read atomic against a write of the same bytes (ext4 and tmpfs copy page
// data without a lock on the read side), so a record being rewritten can be read half old, half
// new. What holds: bytes a write does not change read exactly, and every other byte reads as one
// of the values written there. The rewritten field is checked byte by byte; torn reads are counted.
// Runs a few seconds per writer; VOK_STRESS_SECONDS makes it longer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file/coding.h"
#include "platform/table/dbf_testutil.h"
#include "platform/table/stress_support.h"
#include "platform/table/workarea.h"

#ifndef FOREIGN_WRITER_SCRIPT
#error "define FOREIGN_WRITER_SCRIPT as the path of foreign_writer.pl"
#endif

namespace plat::table {
namespace {

using testing::child;
using testing::fail;
using testing::TempDir;

constexpr int kReaders = 2;
constexpr std::uint32_t kInitial = 20000;
constexpr int kGotos = 300;

// SERIAL N(8) | NAME C(37) | AMOUNT N(12,2) | CHECK N(8): record n holds serial n at both ends,
// so a record read from the wrong place or with stale neighbours shows.
constexpr std::uint32_t kHeaderLength = 32 + 4 * 32 + 1;
constexpr std::uint32_t kRecordLength = 1 + 8 + 37 + 12 + 8;
constexpr std::uint32_t kAmountAt = 1 + 8 + 37;
constexpr std::size_t kAmountWidth = 12;

std::string format(const char* pattern, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, v);
    return buf;
}

// The two texts AMOUNT takes in record n; appends write version 0.
std::string amountText(std::uint32_t n, int version) {
    const double base = static_cast<double>(n % 9973);
    return format("%12.2f", version != 0 ? base * 7 + 1000.5 : base + 0.25);
}

std::string nameText(std::uint32_t n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%-37s", ("Artikel " + format("%08.0f", n)).c_str());
    return buf;
}

std::string recordImage(std::uint32_t n, int version, bool deleted) {
    const std::string serial = format("%8.0f", n);
    return std::string(1, deleted ? '*' : ' ') + serial + nameText(n) + amountText(n, version) +
           serial;
}

// The table as the published layout has it, with records 1..count.
std::string tableImage(std::uint32_t count) {
    std::string image(kHeaderLength, '\0');
    auto* h = reinterpret_cast<unsigned char*>(image.data());
    h[0] = 0x03;
    h[1] = 126, h[2] = 12, h[3] = 17;
    file::encodeFixed32(h + 4, count);
    file::encodeFixed16(h + 8, kHeaderLength);
    file::encodeFixed16(h + 10, kRecordLength);
    const struct {
        const char* name;
        char type;
        int width, dec;
    } fields[] = {
        {"SERIAL", 'N', 8, 0}, {"NAME", 'C', 37, 0}, {"AMOUNT", 'N', 12, 2}, {"CHECK", 'N', 8, 0}};
    unsigned char* d = h + 32;
    for (const auto& f : fields) {
        std::memcpy(d, f.name, std::strlen(f.name));
        d[11] = static_cast<unsigned char>(f.type);
        d[16] = static_cast<unsigned char>(f.width);
        d[17] = static_cast<unsigned char>(f.dec);
        d += 32;
    }
    *d = 0x0D;
    for (std::uint32_t n = 1; n <= count; ++n) image += recordImage(n, 0, false);
    image += '\x1a';
    return image;
}

enum class Writer { Perl, RecordFirst, CountFirst, MarkFirst };

const char* nameOf(Writer w) {
    switch (w) {
        case Writer::Perl:
            return "PerlXBase";
        case Writer::RecordFirst:
            return "RecordThenCount";
        case Writer::CountFirst:
            return "CountThenRecord";
        case Writer::MarkFirst:
            return "EndMarkFirst";
    }
    return "Unbekannt";
}
void PrintTo(Writer w, std::ostream* os) { *os << nameOf(w); }

struct Shared {
    std::atomic<std::uint32_t> committed;  // records 1..committed are complete on disk
    std::atomic<bool> stop;
    std::atomic<int> failed;
    std::atomic<std::uint64_t> walks;
    std::atomic<std::uint64_t> gotos;
    std::atomic<std::uint64_t> torn;        // a rewritten field read half old, half new
    std::atomic<std::uint64_t> unfinished;  // an append under way seen before its bytes
    char message[512];
};

void writeAll(Shared& s, int fd, const std::string& bytes, std::uint64_t at) {
    if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) !=
        static_cast<ssize_t>(bytes.size())) {
        fail(s, std::string("Schreiber: ") + std::strerror(errno));
    }
}

std::uint64_t offsetOf(std::uint32_t n) {
    return kHeaderLength + static_cast<std::uint64_t>(n - 1) * kRecordLength;
}

// A writer from the published layout: appends in the given order of header count, record and
// end mark, and rewrites whole records in place (deleted flag and AMOUNT change), in bursts.
void rawWriter(Shared& s, const std::filesystem::path& table, Writer order) {
    const int fd = ::open(table.c_str(), O_RDWR);
    if (fd < 0) fail(s, "Schreiber: Tabelle nicht zu öffnen");
    std::mt19937 rng(static_cast<unsigned>(order) + 7);
    std::uint32_t count = kInitial;
    while (!s.stop) {
        for (int k = 0; k < 20 && !s.stop; ++k) {
            if (rng() % 2 != 0) {
                const std::uint32_t n = 1 + rng() % count;
                writeAll(s, fd, recordImage(n, static_cast<int>(rng() % 2), rng() % 2 != 0),
                         offsetOf(n));
                continue;
            }
            const std::uint32_t n = count + 1;
            const std::string record = recordImage(n, 0, false);
            unsigned char head[4];
            file::encodeFixed32(head, n);
            const std::string countBytes(reinterpret_cast<const char*>(head), 4);
            // A writer over the network takes its time between the steps.
            const auto step = [&] {
                if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
            };
            switch (order) {
                case Writer::RecordFirst:
                    writeAll(s, fd, record + '\x1a', offsetOf(n));
                    step();
                    writeAll(s, fd, countBytes, 4);
                    break;
                case Writer::CountFirst:
                    writeAll(s, fd, countBytes, 4);
                    step();
                    writeAll(s, fd, record + '\x1a', offsetOf(n));
                    break;
                case Writer::MarkFirst:  // the file grows before the record is there
                    writeAll(s, fd, "\x1a", offsetOf(n) + kRecordLength);
                    step();
                    writeAll(s, fd, countBytes, 4);
                    step();
                    writeAll(s, fd, record, offsetOf(n));
                    break;
                case Writer::Perl:
                    break;
            }
            count = n;
            s.committed = n;
        }
        // Now and then the shop is quiet for a moment: what a reader cached stays as it was.
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 25 == 0 ? 30 : 1));
    }
    ::close(fd);
}

// Checks the current record, number n. `settled`: it was complete when the walk began, so every
// byte must be there; otherwise an append under way may still show its hole (0x00) or the old
// end mark: returns true then.
bool checkRecord(Shared& s, WorkArea& a, std::uint32_t n, bool settled, const char* how) {
    const char* rec = a.table().buffer();
    const std::string v0 = recordImage(n, 0, false);
    const std::string v1 = recordImage(n, 1, true);
    bool unfinished = false;
    for (std::uint32_t i = 0; i < kRecordLength; ++i) {
        const char c = rec[i];
        if (c == v0[i] || c == v1[i]) continue;
        if (!settled && (c == '\0' || (i == 0 && c == '\x1a'))) {
            unfinished = true;
            continue;
        }
        char text[160];
        std::snprintf(text, sizeof text, "Leser (%s): Satz %u Byte %u ist 0x%02x, erwartet '%c'",
                      how, n, i, static_cast<unsigned char>(c), v0[i]);
        fail(s, text);
        return false;
    }
    if (unfinished) {
        ++s.unfinished;
        return true;
    }
    if (a.fieldNumber(1) != n || a.fieldNumber(4) != n) {
        fail(s, std::string("Leser (") + how + "): Satz " + std::to_string(n) + " liest Nummer " +
                    format("%.0f", a.fieldNumber(1)));
    }
    const std::string_view amount(rec + kAmountAt, kAmountWidth);
    if (amount != amountText(n, 0) && amount != amountText(n, 1)) ++s.torn;
    return false;
}

void reader(Shared& s, const std::filesystem::path& table, int r) {
    const ScopedErrorHandler onError([&s](const ErrorInfo& info) -> ErrorAction {
        fail(s, "Leser: " + describe(info));
        _exit(3);
    });
    Workspace ws;
    if (!ws.use(table, "T", OpenMode::Shared)) _exit(4);
    WorkArea& a = ws.current();
    std::mt19937 rng(static_cast<unsigned>(r) + 11);
    while (!s.stop) {
        const std::uint32_t before = s.committed;
        std::uint32_t seen = 0;
        std::uint32_t unfinished = 0;
        for (a.goTop(); !a.eof() && !s.stop; a.skip(1)) {
            const std::uint32_t n = a.recno();
            if (n != seen + 1) {
                fail(s,
                     "Leser: nach Satz " + std::to_string(seen) + " kam Satz " + std::to_string(n));
            }
            if (checkRecord(s, a, n, n <= before, "Durchlauf")) unfinished = n;
            seen = n;
        }
        if (s.stop) break;
        if (seen < before) {
            fail(s, "Leser: Durchlauf sah " + std::to_string(seen) + " von mindestens " +
                        std::to_string(before) + " Sätzen");
        }
        ++s.walks;
        // An append seen half-way reads whole once the writer is done with it, though the
        // header may not change again for a while.
        if (unfinished != 0) {
            for (int k = 0; k < 10000 && s.committed < unfinished && !s.stop; ++k)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (s.committed >= unfinished) {
                a.goTo(unfinished);
                checkRecord(s, a, unfinished, true, "danach fertig");
            }
        }
        for (int k = 0; k < kGotos && !s.stop; ++k) {
            const std::uint32_t n = 1 + static_cast<std::uint32_t>(rng() % s.committed);
            for (int again = 0; again < 2; ++again) {
                a.goTo(n);
                if (a.eof() || a.recno() != n) {
                    fail(s, "Leser: Satz " + std::to_string(n) + " nicht erreicht");
                    break;
                }
                checkRecord(s, a, n, true, "Sprung");
            }
            ++s.gotos;
        }
    }
    ws.closeAll();
}

// Starts the Perl writer with its output on a pipe; returns its pid and the pipe's read end.
pid_t startPerl(const std::filesystem::path& table, double seconds, int* out) {
    int p[2];
    if (::pipe(p) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(p[1], 1);
        ::close(p[0]);
        ::close(p[1]);
        const std::string limit = std::to_string(static_cast<int>(seconds) + 60);
        ::execlp("perl", "perl", FOREIGN_WRITER_SCRIPT, table.c_str(), limit.c_str(), "1",
                 static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(p[1]);
    *out = p[0];
    return pid;
}

// Reads the Perl writer's "A <count>" lines into the shared count until the pipe has nothing
// more within `waitMs` (or ends: returns false).
bool pumpPerl(Shared& s, int fd, std::string& pending, int waitMs) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, waitMs) <= 0) return true;
    char buf[4096];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(got));
    std::size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
        if (pending.rfind("A ", 0) == 0) {
            s.committed =
                static_cast<std::uint32_t>(std::strtoul(pending.c_str() + 2, nullptr, 10));
        }
        pending.erase(0, eol + 1);
    }
    return true;
}

class ForeignWriter : public ::testing::TestWithParam<Writer> {};

TEST_P(ForeignWriter, ReadersSeeEveryCompleteRecord) {
    TempDir dir;
    const std::filesystem::path table = dir / "T.DBF";
    testsupport::writeFile(table, tableImage(kInitial));
    Shared* s = testing::mapShared<Shared>();
    ASSERT_NE(s, nullptr);
    s->committed = kInitial;

    double seconds = 2;
    if (const char* e = std::getenv("VOK_STRESS_SECONDS")) seconds = std::atof(e);
    std::vector<pid_t> readers;
    for (int r = 0; r < kReaders; ++r) {
        const pid_t pid = ::fork();
        if (pid == 0) child(*s, "Leser", [&] { reader(*s, table, r); });
        readers.push_back(pid);
    }
    pid_t writerPid = -1;
    int perlOut = -1;
    std::string pending;
    if (GetParam() == Writer::Perl) {
        writerPid = startPerl(table, seconds, &perlOut);
    } else {
        writerPid = ::fork();
        if (writerPid == 0) child(*s, "Schreiber", [&] { rawWriter(*s, table, GetParam()); });
    }
    ASSERT_GT(writerPid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!s->stop && std::chrono::steady_clock::now() < until) {
        if (perlOut < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (!pumpPerl(*s, perlOut, pending, 20)) {
            fail(*s, "Perl-Schreiber endete vorzeitig");
        }
    }
    s->stop = true;
    if (perlOut >= 0) {
        ::kill(writerPid, SIGTERM);
        while (pumpPerl(*s, perlOut, pending, 1000)) {
        }
        ::close(perlOut);
    }
    int status = 0;
    ::waitpid(writerPid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    testing::reapChildren(*s, readers);
    std::printf(
        "%llu walks, %llu gotos, %llu torn reads of a rewritten field, %llu unfinished "
        "appends seen, %u records at the end\n",
        static_cast<unsigned long long>(s->walks.load()),
        static_cast<unsigned long long>(s->gotos.load()),
        static_cast<unsigned long long>(s->torn.load()),
        static_cast<unsigned long long>(s->unfinished.load()), s->committed.load());

    // Afterwards the table holds every record the writer completed, each whole.
    Workspace ws;
    ASSERT_TRUE(ws.use(table, "T", OpenMode::Exclusive));
    WorkArea& a = ws.current();
    EXPECT_GE(a.lastRec(), s->committed.load());
    s->failed = 0;
    s->torn = 0;
    for (std::uint32_t n = 1; n <= a.lastRec() && !s->failed; ++n) {
        a.goTo(n);
        checkRecord(*s, a, n, true, "danach");
    }
    EXPECT_EQ(s->failed.load(), 0) << s->message;
    EXPECT_EQ(s->torn.load(), 0u);
    testing::unmapShared(s);
}

INSTANTIATE_TEST_SUITE_P(Orders, ForeignWriter,
                         ::testing::Values(Writer::Perl, Writer::RecordFirst, Writer::CountFirst,
                                           Writer::MarkFirst),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                             return std::string(nameOf(info.param));
                         });

}  // namespace
}  // namespace plat::table
