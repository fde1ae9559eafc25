// thread: the runtime's thread and signal classes.
//
// Stands in for the Thread class (an object whose execute() runs in a thread of its own,
// repeated at a set interval) and the Signal class (one thread waits with a time-out until
// another sets it). Time-outs and intervals count in hundredths of a second.
// Contract:
//  - A thread of ours never touches a widget: it draws into an image and hands that to the GUI
//    (see Static::setImage in platform/gui/controls.h).
//  - Signal is a latch: signal() wakes every waiter, and when nobody waits it is kept for the
//    next wait(), so a wake-up sent just before a wait is not lost. Each wait() consumes it.
//  - Thread and Signal own a system thread / condition variable: not copyable; the destructor
//    of a Thread stops the repetition and waits for the thread's end.
//  - REQUIRES: a Thread subclass stops its thread (stop() or synchronize) in its own destructor
//    when execute() uses members of the subclass.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace plat {

class Signal {
  public:
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Waits until the signal is set, at most timeout hundredths (0: no limit). True when it
    // was set, false when the time ran out.
    bool wait(int timeout = 0);
    // Sets the signal: wakes every waiting thread.
    void signal();

  private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool set_ = false;
};

class Thread {
  public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Interval between two runs of execute(): 0 reruns at once, nullopt runs it once.
    void setInterval(std::optional<int> hundredths);
    std::optional<int> interval() const;
    // Runs once in the new thread before the first execute().
    void setStartCode(std::function<void()> fn) { startCode_ = std::move(fn); }
    // Starts the thread. False when it already runs.
    bool start();
    // Stops the repetition: no run of execute() begins after the current one.
    void stop();
    // Waits for the thread's end, at most timeout hundredths (0: no limit). True when ended.
    // REQUIRES: not called from the thread itself.
    bool synchronize(int timeout = 0);
    bool active() const { return active_; }
    // True when called from this object's thread.
    bool isCurrentThread() const;
    // The thread's number: 1 is the program's main thread, ours count from 2.
    int threadId() const { return id_; }

  protected:
    virtual void execute() = 0;

  private:
    void run();
    std::thread thread_;
    std::function<void()> startCode_;
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::optional<int> interval_;
    bool stopRequested_ = false;
    std::atomic<bool> active_{false};
    std::atomic<std::thread::id> sysId_{};
    int id_ = 0;
};

// The number of the calling thread: 1 for the main thread (the first thread that asked, in
// practice the program's main), the Thread's number inside one of ours, 0 for others.
int currentThreadId();

}  // namespace plat
