// The evaluation run: sums the back office's sales lines of one period into ZEMART.
//
// Qt-free: the run works on the work areas of the table engine (C1 3, L1 17, HJ 7, F1 6, D1 4,
// ART 15, opened beforehand by DBFILES) and shows its progress only through a RunView, which
// the new-evaluation dialog implements over its controls and the evaluation window.
//
// Contract:
//  - ZEMJOB empties ZEMART, reads invoice lines, delivery-note lines, the main journal (only
//    when mainJournal) and the till journal by their date index (order 1, soft seek on the
//    from-date) up to the to-date, sums each line into the ZEMART record of its article, then
//    fills the store data (D1) in record order. It leaves ZEMART selected in ARTNR order on its
//    first record.
//  - Completion: before it empties ZEMART the run marks the table as being filled
//    (markRunStarted, artcreate.h) and takes the mark away only once the completed table is
//    committed, so a run that is killed leaves a table the next start knows to be incomplete.
//  - Failure: a runtime error inside the run (a sum too wide for its field, a full disk, a
//    damaged table) is reported through raiseError as it happens. Whatever the user answers but
//    Retry ends the run as Failed, Ignore included (going on would leave a wrong figure): ZEMART
//    is emptied as after a cancel and the mark taken away; when even that fails, the mark stays.
//  - Every 100 journal lines it asks the view whether to go on (pollCancel); false cancels the
//    run: ZEMART ends empty and the result says so. After a poll that goes on, and at most every
//    refreshMs, ZEMART is brought up to date and the view gets the status line and a browse
//    refresh (ZEMART selected on its first record).
//  - The sums are kept in memory during the passes and written into ZEMART at each window
//    refresh and at the end, each rounded into its field as the table rounds at every update:
//    ZEMART ends exactly as if every line had been written through the table.
//  - At the end of a completed run the bar stands at the end of its range (full); a cancelled or
//    failed run leaves it where the run got. The hint line keeps only a warning: the hint how to
//    cancel goes with the run.
//  - Texts handed to the view are UTF-8 (the program's own literals and numbers only).
#pragma once

#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vok {

// What the run shows. Every call comes from the run on the main thread.
class RunView {
  public:
    virtual ~RunView() = default;
    virtual void phase(std::string_view text) = 0;   // the dialog's phase line
    virtual void hint(std::string_view text) = 0;    // the dialog's hint line
    virtual void status(std::string_view text) = 0;  // the evaluation window's status line
    // The progress bar: its range and how often it shows the counter text.
    virtual void progressRange(long minimum, long every, long maximum) = 0;
    virtual void progress(long position) = 0;  // INCREMENT(position)
    virtual void refreshBrowse() = 0;          // all rows of the evaluation window's browse
    // The cancel poll: reads what is waiting, never waits. false = cancel the run.
    virtual bool pollCancel() = 0;
};

struct RunRequest {
    plat::Date from;
    plat::Date to;
    std::string article;       // OEM bytes; trailing blanks do not count; empty matches every line
    std::string group;         // likewise, against GRUPP
    bool mainJournal = false;  // Flag::MainJournal: read the main journal too
    bool storePrice = false;   // Flag::StorePrice: PREIS := store price x quantity
    // The window (status line and browse) is brought up to date at a cancel poll only when this
    // many milliseconds have passed since it last was, so that painting never dominates the run;
    // 0: at every poll.
    int refreshMs = 100;
};

// How a run ended. Only Completed leaves an evaluation to show, print and export.
enum class RunOutcome {
    Completed,
    Cancelled,  // Esc or the close request: ZEMART is empty
    Failed,     // a runtime error ended it (reported through raiseError): ZEMART is empty
};

struct RunResult {
    RunOutcome outcome = RunOutcome::Failed;  // a result nobody filled in is no success
    bool completed() const { return outcome == RunOutcome::Completed; }
    long count = 0;      // journal lines read in the period, summed or not
    double nStueck = 0;  // total quantity summed (unrounded)
    double nNetto = 0;   // total net amount summed (unrounded)
};

// REQUIRES: the tables are open in their areas (at least C1, F1 and ART).
RunResult ZEMJOB(const RunRequest& request, RunView& view);

// The status line during and at the end of a run:
// "Auswertung vom  DD.MM.YYYY  bis  DD.MM.YYYY" + STR(nStueck,12) + " Stück    Summe netto"
// + STR(nNetto,12,2) + STR(count,10) + " Sätze".
std::string runStatusText(plat::Date from, plat::Date to, double nStueck, double nNetto,
                          long count);

// The status line the new-evaluation dialog writes after a completed run: as runStatusText,
// but the quantity runs straight into "Stück" (no blank).
std::string dialogResultText(plat::Date from, plat::Date to, double nStueck, double nNetto,
                             long records);

}  // namespace vok
