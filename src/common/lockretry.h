// The counting of the lock-retry window, apart from the window.
//
// Every poll of the window's loop counts one; every tenth poll makes a lock attempt; the loop ends
// once the count passes 100 (ten attempts, about one second). The cancel button adds 100, so the
// loop ends after the poll in which it was pressed, with one more attempt only when that poll
// lands on a multiple of ten.
#pragma once

#include <string>

namespace vok {

class LockRetry {
  public:
    enum class Kind { Record, File };

    // The cancel button.
    void cancel() { num_ += 100; }
    // Counts one poll; true when this poll makes a lock attempt.
    bool poll() {
        ++num_;
        return num_ % 10 == 0;
    }
    // The window closes after this poll.
    bool over() const { return num_ > 100; }
    int count() const { return num_; }

    // The status line shown at an attempt ("3. Versuch ..."), UTF-8.
    std::string status(Kind kind) const;

  private:
    int num_ = 0;
};

}  // namespace vok
