// The guard against changes by other processes: a reader notices them through the header,
// drops what it cached and goes on from its entry; our own writers mark a change under way so
// that readers never mix pages from before and after it.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/table/lock.h"
#include "platform/table/ntximpl.h"

namespace plat::table {

using namespace ntx;

namespace {

constexpr int kMaxRestarts = 10000;  // changes noticed within one call before giving up
constexpr int kDamageRetries = 50;   // looks at a surprise in a shared file (about 0.1 s)
// A file nobody wrote for this long is at rest: no writer is half-way through it, so damage met
// in it is damage. One written lately may be another program's change half-way.
constexpr auto kAtRest = std::chrono::seconds(2);
// How long a reader waits for the even version while one of our writers says it is half-way: a
// writer that the system keeps from running for a while is still half-way, and its pages must not
// be mixed.
constexpr auto kBusySettle = std::chrono::seconds(10);
std::atomic<std::uint64_t> gPauses{0};

}  // namespace

void ntx::pause(std::chrono::milliseconds d) {
    gPauses.fetch_add(1, std::memory_order_relaxed);
    std::this_thread::sleep_for(d);
}

std::uint64_t ntx::pauses() { return gPauses.load(std::memory_order_relaxed); }

ErrorAction NtxFile::Impl::report(int gen, int err, const std::string& detail, const char* op,
                                  bool retry) const {
    return reportError(path_, gen, err, detail, op, retry);
}

// Runs f(again); damage or I/O failures go through the error path. Returns false when
// ignored. Shared: a change by another process noticed on the way (Changed) drops what is
// stale, puts the cursor back on its last entry (saved_) and runs f again with again = true,
// so that f can go on from there. Damage is looked at again with a fresh header when the header
// moved (what we cached may be older than what we read), and briefly while a writer may be
// half-way (the file was written lately), before it is reported.
bool NtxFile::Impl::guarded(const char* op, GuardedWork f) {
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
            if (watching() && damageRetries < kDamageRetries &&
                ((damageRetries == 0 && headerMoved()) || writtenLately())) {
                // A writer may be between its pages and its header: look again soon.
                if (++damageRetries > 1) pause(std::chrono::milliseconds(2));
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
bool NtxFile::Impl::watching() const {
    return mode_ != Mode::Exclusive && cache_.dirtyCount() == 0 && !changed_ && !headerDirty_;
}

// True when the header on disk is no longer the one our cached pages belong to.
bool NtxFile::Impl::headerMoved() const {
    std::array<std::uint8_t, kHeaderCompare> h{};
    return ::pread(fd_, h.data(), h.size(), 0) == static_cast<ssize_t>(h.size()) &&
           h != headerBytes_;
}

// True when the file was written since we read its header, within kAtRest, or at a time ahead
// of ours (a server's clock): another program may be half-way through a change.
bool NtxFile::Impl::writtenLately() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return true;
    if (st.st_mtim.tv_sec != writtenAtLoad_.tv_sec || st.st_mtim.tv_nsec != writtenAtLoad_.tv_nsec)
        return true;
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return std::chrono::system_clock::now() - written < kAtRest;
}

// Drops every cached page, reads the header again and waits while a writer of ours is half-way
// (see settle). The cursor's entry stays in saved_.
void NtxFile::Impl::restart() {
    saved_.on = !eof_;
    if (saved_.on) {
        saved_.key.assign(curKey());
        saved_.recno = curRec_;
    }
    ++generation_;
    dropCache();
    stack_.clear();
    loadHeader();
    settle();
}

// Waits while a writer of ours is half-way: the header's version is odd and the writer holds
// kChangingByte (see markChanging), reading the header again each ms, up to kBusySettle. An odd
// version without that lock is another program's count, or a writer of ours that died: taken
// as it is, without a wait.
void NtxFile::Impl::settle() {
    const auto start = std::chrono::steady_clock::now();
    while ((hdr_.version & 1) != 0 && mode_ != Mode::Exclusive &&
           !rangeFree(fd_, kChangingByte, 1) &&
           std::chrono::steady_clock::now() - start <= kBusySettle) {
        pause(std::chrono::milliseconds(1));
        loadHeader();
    }
}

// Back onto the entry saved_ holds; when it went, onto the one that now follows it (false).
// REQUIRES: saved_.on.
bool NtxFile::Impl::reposition() {
    if (findEntry(saved_.key, saved_.recno)) return true;
    lowerBound(saved_.key, Tie::BeforeRecno, saved_.recno);
    return false;
}

// A page came from disk: its header must still be the one the cached pages belong to.
void NtxFile::Impl::checkUnchanged() {
    std::array<std::uint8_t, kHeaderCompare> h{};
    readExact(h.data(), kHeaderCompare, 0);
    if (h != headerBytes_) throw Changed{};
}

// Shared: notices a change by another process (guarded() then starts over).
void NtxFile::Impl::refresh() {
    if (watching()) checkUnchanged();
}

// Shared: before the first page of a change reaches the file, the header's version turns
// odd; flushAll makes it even again after the last page. Our readers wait while it is odd
// and so never mix pages from before and after a change (other writers bump it once, after
// their pages; readers catch those through checkUnchanged and the damage re-check).
void NtxFile::Impl::markChanging() {
    if (mode_ != Mode::Shared || marked_) return;
    (void)tryLockRange(fd_, kChangingByte, 1, true);
    std::array<std::uint8_t, kPage> h{};
    readExact(h.data(), kPage, 0);
    hdr_.version = static_cast<std::uint16_t>((hdr_.version | 1) + ((hdr_.version & 1) ? 2 : 0));
    encodeFixed16(h.data() + 2, hdr_.version);
    writeExact(h.data(), kPage, 0);
    marked_ = true;
}

// After flushAll's header: readers need no longer wait for us.
void NtxFile::Impl::unmarkChanging() {
    if (marked_) unlockRange(fd_, kChangingByte, 1);
    marked_ = false;
}

}  // namespace plat::table
