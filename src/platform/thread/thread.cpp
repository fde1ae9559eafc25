/*
 * Implements the latch-style Signal and the repeating Thread, each on its own mutex and condition
 * variable. A Thread's run() calls the start code, then execute() in a loop, sleeping interval_
 * hundredths between runs; stop() and setInterval() notify the same condition variable to cut that
 * sleep short. run() clears active_ on leaving, and synchronize() waits for that.
 */
#include "platform/thread/thread.h"

#include <chrono>

namespace plat {
namespace {

std::atomic<int> gNextId{2};
std::atomic<std::thread::id> gMainThread{};
thread_local int tCurrentId = 0;

// The API counts hundredths of a second: 250 becomes 2500 ms, and the 10LL widens the count before
// multiplying.
std::chrono::milliseconds hundredths(int n) { return std::chrono::milliseconds(n * 10LL); }

}  // namespace

bool Signal::wait(int timeout) {
    std::unique_lock lock(mutex_);
    if (timeout <= 0) {
        cond_.wait(lock, [this] { return set_; });
    } else if (!cond_.wait_for(lock, hundredths(timeout), [this] { return set_; })) {
        return false;
    }
    // Clearing the flag makes each successful wait() consume one signal, so the next wait blocks
    // again.
    set_ = false;
    return true;
}

void Signal::signal() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    cond_.notify_all();
}

Thread::Thread() { id_ = gNextId.fetch_add(1); }

Thread::~Thread() {
    stop();
    if (thread_.joinable()) {
        // A thread cannot join itself, so destruction from inside its own execute() detaches
        // instead.
        if (isCurrentThread()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

void Thread::setInterval(std::optional<int> hundredths) {
    {
        std::lock_guard lock(mutex_);
        interval_ = hundredths;
    }
    cond_.notify_all();
}

std::optional<int> Thread::interval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

bool Thread::start() {
    if (active_) return false;
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    active_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Thread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        interval_.reset();
    }
    cond_.notify_all();
}

bool Thread::synchronize(int timeout) {
    if (!thread_.joinable()) return true;
    if (timeout <= 0) {
        thread_.join();
        return true;
    }
    std::unique_lock lock(mutex_);
    const bool ended = cond_.wait_for(lock, hundredths(timeout), [this] { return !active_; });
    lock.unlock();
    if (ended) thread_.join();
    return ended;
}

bool Thread::isCurrentThread() const { return sysId_.load() == std::this_thread::get_id(); }

void Thread::run() {
    sysId_ = std::this_thread::get_id();
    tCurrentId = id_;
    if (startCode_) startCode_();
    for (;;) {
        execute();
        std::unique_lock lock(mutex_);
        // A nullopt interval means run once, so the loop ends after the first execute(); an
        // interval of 0 skips the wait and reruns at once.
        if (stopRequested_ || !interval_) break;
        if (*interval_ > 0) {
            cond_.wait_for(lock, hundredths(*interval_),
                           [this] { return stopRequested_ || !interval_; });
            if (stopRequested_ || !interval_) break;
        }
    }
    {
        std::lock_guard lock(mutex_);
        active_ = false;
    }
    cond_.notify_all();
}

int currentThreadId() {
    if (tCurrentId != 0) return tCurrentId;
    std::thread::id expected{};
    const std::thread::id self = std::this_thread::get_id();
    // The first caller without a Thread number stores its id as the main thread's; later calls
    // from that thread match `expected`.
    if (gMainThread.compare_exchange_strong(expected, self) || expected == self) {
        tCurrentId = 1;
        return 1;
    }
    return 0;
}

}  // namespace plat
