// The guard against changes by other processes: a reader notices them through the header,
// drops what it cached and goes on from its entry; our own writers mark a change under way so
// that readers never mix pages from before and after it.
#include <array>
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
constexpr int kSettleTries = 200;    // waits of 1 ms while a writer of ours is half-way
// How long a reader waits for the even version while one of our writers says it is half-way: a
// writer that the system keeps from running for a while is still half-way, and its pages must not
// be mixed.
constexpr auto kBusySettle = std::chrono::seconds(10);
// Our writers hold a lock on this byte of the index file from the odd version to the even one. It
// lies far past any index and past the lock ranges the back office uses, so only our own writers
// keep readers waiting; an odd version of another program's counting never does. The lock is one
// of this open of the file (lock.h): it goes when the file is closed, also when the process dies.
constexpr off_t kChangingByte = 4'000'000'000;

}  // namespace

ErrorAction NtxFile::Impl::report(int gen, int err, const std::string& detail, const char* op,
                                  bool retry) const {
    return reportError(path_, gen, err, detail, op, retry);
}

// Runs f(again); damage or I/O failures go through the error path. Returns false when
// ignored. Shared: a change by another process noticed on the way (Changed) drops what is
// stale, puts the cursor back on its last entry (saved_) and runs f again with again = true,
// so that f can go on from there. Damage is first checked against a fresh header, and retried
// briefly while a writer may be half-way, before it is reported.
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
            if (watching() && damageRetries < kDamageRetries) {
                // A writer may be between its pages and its header: look again soon.
                if (++damageRetries > 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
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

// Drops every cached page, waits while our own kind of writer is half-way (odd version, see
// flushAll) and reads the header again. The cursor's entry stays in saved_.
void NtxFile::Impl::restart() {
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
void NtxFile::Impl::settle(int tries) {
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
