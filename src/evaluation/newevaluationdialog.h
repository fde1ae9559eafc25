// The new-evaluation dialog "Auswertung neu": the period and the product group of a run, the run
// itself (F2 or "Auswertung Start  F2") with its phase, hint and counter lines and its progress
// bar, and after a completed run the export written at once. It stays open for further runs until
// Esc, "Beenden   ESC" or its close box.
//
// The evaluation window (DICTEDIT::NEWOUT) makes one for each F2 and hands it the parts of its own
// window that a run writes into: the status line and the browse over ZEMART. The dialog owns its
// controls; they live only while exec() runs.
//
// The run's arithmetic is vok::ZEMJOB (zemrun.h); the dialog hands it a DialogRunView over its
// lines and bar and the window's status line and browse. Painting follows the run at most every
// DialogRunView::kPaintEvery, so a long run is not slowed down by its own display.
//
// The evaluation scope (data folder, central mode, branch) comes from the window; the progress bar
// writes its count into the dialog's own counter line.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/evalscope.h"
#include "evaluation/zemrun.h"
#include "platform/value/value.h"

namespace plat {
class Browse;
class Dialog;
class ModalLoop;
class PushButton;
class Static;
}  // namespace plat

namespace vok {

class XBPGET;
class PROGRESSBAR;

// What of the evaluation window the dialog and its runs use.
struct EvaluationWindowParts {
    plat::Dialog* window = nullptr;  // owner; disabled while the export after a run writes
    plat::Browse* browse = nullptr;  // ZEMART's browse, refreshed by the run
    plat::Static* status = nullptr;  // the window's status line
};

class NewEvaluationDialog {
  public:
    NewEvaluationDialog(EvaluationScope scope, const EvaluationWindowParts& window);
    ~NewEvaluationDialog();
    NewEvaluationDialog(const NewEvaluationDialog&) = delete;
    NewEvaluationDialog& operator=(const NewEvaluationDialog&) = delete;

    // Builds the dialog, opens the back-office tables and runs the dialog's loop; returns when the
    // dialog is closed (at once when the tables could not be opened).
    void exec();

  private:
    friend class DialogRunView;

    void build();
    void loop(plat::ModalLoop& modal);
    // One run over the fields' values and what the dialog and the window show after it. A period
    // that cannot be right (an empty or impossible date, the end before the start) starts nothing:
    // a message names the field and the cursor goes back into it.
    void startRun();
    // The run with its view; the result is the count of journal lines read, and retry_ says
    // whether it completed.
    long runEvaluation(plat::Date dFrom, plat::Date dTo, const std::string& cArticle,
                       const std::string& cGroup);
    // Field navigation: the keyboard callback of the entry fields, and KEY_GOTO to focus field n.
    void ARTEDIT(int nKey, int n);
    // The cancel poll: reads what is waiting without waiting and without dispatching it; false
    // (cancel) on Esc or a close request, or when retry_ is already false.
    bool ABBRUCH();

    const EvaluationScope scope_;
    EvaluationWindowParts window_;
    std::unique_ptr<plat::Dialog> oAdlg_;
    std::vector<XBPGET*> aedits_;  // the navigable fields: the two dates
    XBPGET* group_ = nullptr;
    plat::Static* msgstat_ = nullptr;  // phase line
    plat::Static* omsg_ = nullptr;     // hint line
    plat::Static* counter_ = nullptr;  // record-counter line
    PROGRESSBAR* bar_ = nullptr;
    plat::PushButton* quit_ = nullptr;
    plat::PushButton* start_ = nullptr;

    plat::Value dat1_;
    plat::Value dat2_;
    plat::Value artgr_;
    const std::string article_ = std::string(13, ' ');  // never changed: all articles

    bool retry_ = true;                        // the run flag: false after a cancel
    RunOutcome outcome_ = RunOutcome::Failed;  // how the last run ended
    bool dialogOpen_ = true;                   // the loop flag: false on Esc or the close box
    double nStueck_ = 0;                       // total quantity of the last run
    double nNetto_ = 0;                        // total net amount of the last run
};

// The dialog's side of a run: the phase and hint lines, the bar, the window's status line and
// browse, and the cancel poll. Status texts and browse refreshes that come sooner than
// kPaintEvery are kept and shown at the next chance; finish() shows the last ones. The bar moves
// with every line; its counter text changes with the bar's `every` but not sooner than that.
class DialogRunView : public RunView {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kPaintEvery{100};

    explicit DialogRunView(NewEvaluationDialog& dialog);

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

    NewEvaluationDialog& dialog_;
    std::string pendingStatus_;
    bool statusPending_ = false;
    bool browsePending_ = false;
    Clock::time_point lastPaint_{};
    Clock::time_point lastCaption_{};
    long lastPosition_ = 0;
    long every_ = 1;
};

}  // namespace vok
