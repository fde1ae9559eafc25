// Signal and thread.
#include "platform/thread/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(Signal, WaitEndsWhenSetAndTimesOutOtherwise) {
    plat::Signal s;
    EXPECT_FALSE(s.wait(2));
    s.signal();  // nobody waits: kept for the next wait
    EXPECT_TRUE(s.wait(100));
    EXPECT_FALSE(s.wait(1));  // consumed
    std::thread t([&] { s.signal(); });
    EXPECT_TRUE(s.wait(1000));
    t.join();
}

// Counter's execute increments runs and then waits on wake for up to 100 ms, so the test sets the
// pace of each run.
class Counter : public plat::Thread {
  public:
    // Stop and join here, while runs and wake still exist, because they are destroyed before the
    // base destructor runs.
    ~Counter() override {
        stop();
        synchronize();
    }
    std::atomic<int> runs{0};
    std::atomic<int> startRuns{0};
    plat::Signal wake;

  protected:
    void execute() override {
        ++runs;
        wake.wait(100);
    }
};

TEST(Thread, RunsOnceWithoutIntervalAndRepeatsWithOne) {
    Counter once;
    once.setStartCode([&] { ++once.startRuns; });
    ASSERT_TRUE(once.start());
    // A second start on an already running thread is expected to fail.
    EXPECT_FALSE(once.start());
    once.wake.signal();
    EXPECT_TRUE(once.synchronize(1000));
    EXPECT_EQ(once.runs, 1);
    EXPECT_EQ(once.startRuns, 1);
    EXPECT_FALSE(once.active());

    Counter loop;
    // An interval of zero makes execute repeat with no pause until the interval is cleared.
    loop.setInterval(0);
    loop.start();
    while (loop.runs < 3) loop.wake.signal();
    loop.setInterval(std::nullopt);  // no further run after the current one
    loop.wake.signal();
    EXPECT_TRUE(loop.synchronize(1000));
    EXPECT_GE(loop.runs, 3);
}

TEST(Thread, NumbersThreads) {
    // The calling thread is expected to be numbered 1, so started threads get 2 or more.
    EXPECT_EQ(plat::currentThreadId(), 1);
    struct Probe : plat::Thread {
        std::atomic<int> seen{-1};
        void execute() override { seen = plat::currentThreadId(); }
    } probe;
    probe.start();
    probe.synchronize();
    EXPECT_EQ(probe.seen, probe.threadId());
    EXPECT_GE(probe.threadId(), 2);
}

}  // namespace
