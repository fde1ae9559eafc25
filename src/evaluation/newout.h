// The new-evaluation dialog's side of a run: DICTEDIT::NEWOUT builds the dialog, DICTEDIT::ZEMJOB
// hands the run a DialogRunView over the dialog's lines and bar and the window's status line and
// browse, and DICTEDIT::ABBRUCH is its cancel poll (methods in dictedit.h, code in newout.cpp).
//
// Painting follows the run at most every kPaintEvery: status texts and browse refreshes that come
// sooner are kept and shown at the next chance, and finish() shows the last ones. The bar moves
// with every line; its counter text changes with the bar's `every` but not sooner than that.
#pragma once

#include <chrono>
#include <string>

#include "evaluation/zemrun.h"

namespace plat {
class Browse;
class Static;
class Dialog;
}  // namespace plat

namespace vok {

class DICTEDIT;
class PROGRESSBAR;

class DialogRunView : public RunView {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kPaintEvery{100};

    explicit DialogRunView(DICTEDIT& owner);

    void phase(std::string_view text) override;
    void hint(std::string_view text) override;
    void status(std::string_view text) override;
    void progressRange(long minimum, long every, long maximum) override;
    void progress(long position) override;
    void refreshBrowse() override;
    bool pollCancel() override;

    // Shows what is still pending (the last status line, the browse, the bar's position).
    void finish();

    // Counts, for tests: how often the status line and the browse were really redrawn.
    int statusPaints = 0;
    int browsePaints = 0;

  private:
    void paintIfDue(bool force);

    DICTEDIT& owner_;
    std::string pendingStatus_;
    bool statusPending_ = false;
    bool browsePending_ = false;
    Clock::time_point lastPaint_{};
    Clock::time_point lastCaption_{};
    long lastPosition_ = 0;
    long every_ = 1;
};

}  // namespace vok
