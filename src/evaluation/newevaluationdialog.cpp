/*
 * Builds and runs the modal new-evaluation dialog and adapts its controls to the run's view. exec
 * builds the controls, opens the back-office tables and loops. F2 or the start button goes to
 * startRun, which checks the period, runs ZEMJOB through runEvaluation and then exports or reports
 * the cancel or failure. DialogRunView reaches into the dialog's controls as a friend and
 * throttles the status and browse repaints. Its cancel poll goes through ABBRUCH, which shares
 * retry_ with the run: true while a run may go on, and after a run true only for a completed one.
 */
#include "evaluation/newevaluationdialog.h"

#include "common/delkey.h"
#include "common/helpobject.h"
#include "common/xbpget.h"
#include "data/dbfiles.h"
#include "data/progressbar.h"
#include "evaltable/artcreate.h"
#include "evaluation/dictedit.h"
#include "evaluation/evaltexts.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/error/error.h"
#include "platform/gui/browse.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/gui/msgbox.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "settings/settings.h"

namespace vok {

namespace tbl = plat::table;

namespace {

plat::Static* addText(plat::Window* area, plat::Pos pos, plat::Size size, const char* caption) {
    auto* s = area->add<plat::Static>(pos, size);
    s->caption = caption;
    s->create();
    return s;
}

// Runs fn with the evaluation table selected, then selects what was selected before.
template <class Fn>
void withArt(Fn fn) {
    // The browse reads the evaluation table, so that area must be selected while it refreshes. The
    // previous selection is then restored for the run.
    const int before = tbl::SELECT();
    tbl::DBSELECTAREA(kArtArea);
    fn();
    tbl::DBSELECTAREA(before);
}

}  // namespace

// ---- The run's view

DialogRunView::DialogRunView(NewEvaluationDialog& dialog) : dialog_(dialog) {}

void DialogRunView::phase(std::string_view text) {
    // The control pointers are null outside exec, so the view writes only while the dialog's
    // controls exist.
    if (dialog_.msgstat_) dialog_.msgstat_->setCaption(std::string(text));
}

void DialogRunView::hint(std::string_view text) {
    if (dialog_.omsg_) dialog_.omsg_->setCaption(std::string(text));
}

void DialogRunView::status(std::string_view text) {
    // Only the latest text is kept. Texts that come in between paints are never shown.
    pendingStatus_ = text;
    statusPending_ = true;
    paintIfDue(false);
}

void DialogRunView::refreshBrowse() {
    browsePending_ = true;
    paintIfDue(false);
}

void DialogRunView::paintIfDue(bool force) {
    const Clock::time_point now = Clock::now();
    // lastPaint_ starts at the clock's epoch, so the first call paints at once. With kPaintEvery
    // at 100 ms, calls at 0, 30, 60 and 120 ms paint at 0 and at 120 ms, and the 120 ms paint
    // shows the text of the last call.
    if (!force && now - lastPaint_ < kPaintEvery) return;
    lastPaint_ = now;
    if (statusPending_ && dialog_.window_.status) {
        dialog_.window_.status->setCaption(pendingStatus_);
        ++statusPaints;
    }
    // The flag is cleared even when there is no status control, so nothing stays pending.
    statusPending_ = false;
    if (browsePending_ && dialog_.window_.browse) {
        withArt([this] { dialog_.window_.browse->refreshAll(); });
        ++browsePaints;
    }
    browsePending_ = false;
}

void DialogRunView::progressRange(long minimum, long every, long maximum) {
    PROGRESSBAR* bar = dialog_.bar_;
    // Values of 0 or less become 1, because progress takes the position modulo every_.
    every_ = every > 0 ? every : 1;
    if (!bar) return;
    bar->MINIMUM(static_cast<double>(minimum));
    bar->every = static_cast<double>(every_);
    bar->MAXIMUM(static_cast<double>(maximum));
}

void DialogRunView::progress(long position) {
    lastPosition_ = position;
    PROGRESSBAR* bar = dialog_.bar_;
    if (!bar) return;
    // The counter text and the bar's wake-up at most every 50 ms; the position always.
    const Clock::time_point now = Clock::now();
    // With every_ 100, only positions 100, 200 and so on can call INCREMENT, which also updates
    // the counter text, and only 50 ms after the last one. Every other position just moves the bar
    // with CURRENT.
    if (position % every_ == 0 && now - lastCaption_ >= std::chrono::milliseconds(50)) {
        lastCaption_ = now;
        bar->INCREMENT(static_cast<double>(position));
    } else {
        bar->CURRENT(static_cast<double>(position));
    }
}

bool DialogRunView::pollCancel() {
    if (dialog_.oAdlg_) plat::SETAPPFOCUS(dialog_.oAdlg_.get());
    const bool go = dialog_.ABBRUCH();
    // Once a poll has cancelled, retry_ stays false: later polls return false at once, and
    // startRun reads the run as not completed.
    if (!go) dialog_.retry_ = false;
    return go;
}

void DialogRunView::finish() {
    paintIfDue(true);
    // The final position goes through INCREMENT, so the counter text shows it even when the last
    // progress call only moved the bar.
    if (dialog_.bar_) dialog_.bar_->INCREMENT(static_cast<double>(lastPosition_));
}

// ---- The dialog

NewEvaluationDialog::NewEvaluationDialog(EvaluationScope scope, const EvaluationWindowParts& window)
    : scope_(std::move(scope)), window_(window) {}

NewEvaluationDialog::~NewEvaluationDialog() = default;

bool NewEvaluationDialog::ABBRUCH() {
    bool flag = retry_;
    if (!flag) return false;
    // Reads only what is waiting: the poll never waits, and nothing it reads is dispatched.
    while (flag) {
        plat::Value mp1, mp2;
        plat::Window* target = nullptr;
        const int nEvent = plat::APPEVENT(mp1, mp2, target, 0.1);
        // EVT_NONE means the queue is empty, which ends the poll. Events other than close and Esc
        // are read and dropped.
        if (nEvent == plat::EVT_NONE) break;
        if (nEvent == plat::EVT_CLOSE) flag = false;
        if (nEvent == plat::EVT_KEYBOARD && mp1.isNumber() &&
            static_cast<int>(mp1.number()) == plat::KEY_ESC)
            flag = false;
    }
    return flag;
}

long NewEvaluationDialog::runEvaluation(plat::Date dFrom, plat::Date dTo,
                                        const std::string& cArticle, const std::string& cGroup) {
    plat::CallScope call("DICTEDIT:ZEMJOB");
    RunRequest request;
    request.from = dFrom;
    request.to = dTo;
    request.article = cArticle;
    request.group = cGroup;
    // The settings are read again for each run, so a change made between runs applies to the next
    // one.
    request.mainJournal = settings::get(settings::Flag::MainJournal);
    request.storePrice = settings::get(settings::Flag::StorePrice);
    // retry_ must be true before the run, or the first cancel poll would report a cancel.
    retry_ = true;
    DialogRunView view(*this);
    const RunResult result = ZEMJOB(request, view);
    // finish paints the status and browse that throttling held back.
    view.finish();
    outcome_ = result.outcome;
    // From here on retry_ means completed, which startRun uses to choose between export and the
    // cancel texts.
    retry_ = result.completed();
    nStueck_ = result.nStueck;
    nNetto_ = result.nNetto;
    return result.count;
}

void NewEvaluationDialog::ARTEDIT(int nKey, int n) {
    const std::optional<int> target = artEditTarget(nKey, n, static_cast<int>(aedits_.size()));
    if (!target) return;
    // Targets are 1-based field numbers.
    XBPGET* field = aedits_[static_cast<std::size_t>(*target - 1)];
    // Overwrite mode lets typing replace the shown date instead of pushing it along.
    field->setInsertMode(false);
    plat::SETAPPFOCUS(field);
}

void NewEvaluationDialog::exec() {
    plat::CallScope call("DICTEDIT:NEWOUT");
    plat::ModalLoop modal;
    build();
    plat::SETAPPFOCUS(oAdlg_.get());
    DICTEDIT::oFocus = plat::SETAPPFOCUS();

    bool opened = false;
    try {
        // DBFILES errors are shown by the error box. opened then stays false, and the dialog is
        // destroyed without entering its loop.
        opened = DBFILES(true, scope_.dataFolder, scope_.central);
    } catch (const plat::RuntimeError&) {
        // Reported by the error box.
    }
    if (opened) {
        plat::SETAPPFOCUS(oAdlg_.get());
        ARTEDIT(plat::KEY_GOTO, 1);
        loop(modal);
    }
    // The pointers are cleared before the dialog is destroyed, so the view's null checks hold for
    // any later call.
    bar_ = nullptr;
    counter_ = nullptr;
    msgstat_ = nullptr;
    omsg_ = nullptr;
    group_ = nullptr;
    quit_ = nullptr;
    start_ = nullptr;
    aedits_.clear();
    oAdlg_->destroy();
    oAdlg_.reset();
}

void NewEvaluationDialog::build() {
    // Thirteen blanks match the group field's buffer length of 13.
    artgr_ = plat::Value(std::string(13, ' '));
    const Period period = previousMonth(plat::today());
    dat1_ = plat::Value(period.from);
    dat2_ = plat::Value(period.to);
    retry_ = true;
    dialogOpen_ = true;

    const plat::Size desk = plat::APPDESKTOP()->currentSize();
    // Centred on the desktop, 30 pixels lower.
    oAdlg_ = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), window_.window,
                                            plat::Pos{(desk.w - 400) / 2, (desk.h - 200) / 2 + 30},
                                            plat::Size{400, 200});
    plat::Dialog* dlg = oAdlg_.get();
    dlg->title = "Auswertung neu " + plat::oemToUtf8(plat::TRIM(scope_.dataFolder));
    // The close box ends the loop through dialogOpen_.
    dlg->closeCallback = [this] { dialogOpen_ = false; };
    dlg->icon = 110;
    dlg->sysMenu = true;
    dlg->maxButton = false;
    dlg->minButton = false;
    dlg->border = plat::BORDER_FIXED_SUNKEN2;
    dlg->create();
    dlg->setHelpLink(helpLabel(kHelpNewEvaluation));
    dlg->setModalState(plat::MODAL_APPLICATION);
    dlg->show();
    plat::Window* area = dlg->drawingArea();

    aedits_.clear();
    const auto addField = [&](plat::Pos pos, int width, plat::Value& var, const char* picture,
                              int bufferLength, int nav) {
        auto* f = area->add<XBPGET>(pos, plat::Size{width, 20});
        f->dataLink = linkTo(var);
        f->Picture = picture;
        f->bufferLength = bufferLength;
        f->keyboardCallback = [this, nav](int nKey) { ARTEDIT(nKey, nav); };
        f->create();
        f->SETDATA();
        return f;
    };
    addText(area, {10, 142}, {70, 18}, "Auswahl: vom");
    aedits_.push_back(addField({80, 142}, 65, dat1_, "99.99.9999", 10, 1));
    addText(area, {150, 142}, {20, 18}, "bis");
    aedits_.push_back(addField({170, 142}, 65, dat2_, "99.99.9999", 10, 2));
    addText(area, {245, 142}, {50, 18}, "W.Gruppe");
    group_ = addField({300, 142}, 80, artgr_, "@!", 13, 3);

    const auto addLine = [&](plat::Pos pos, const char* font) {
        auto* s = area->add<plat::Static>(pos, plat::Size{370, 18});
        s->options = plat::TEXT_CENTER | plat::TEXT_VCENTER;
        s->create();
        s->setColorFG(plat::COLOR_BLUE);
        s->setFontCompoundName(font);
        return s;
    };
    msgstat_ = addLine({10, 90}, "11.Helv Fett");
    omsg_ = addLine({10, 110}, "9.Helv Fett");

    quit_ = area->add<plat::PushButton>(plat::Pos{288, 2}, plat::Size{100, 25});
    quit_->caption = "Beenden   ESC";
    // The button clears retry_ and posts Esc, so the loop ends the same way as for the key.
    quit_->activateCallback = [this] {
        retry_ = false;
        plat::POSTAPPEVENT(plat::KEY_ESC, {}, {}, quit_);
    };
    quit_->create();
    start_ = area->add<plat::PushButton>(plat::Pos{2, 2}, plat::Size{120, 25});
    start_->caption = "Auswertung Start  F2";
    // The button posts F2, so button and key take the same path into startRun.
    start_->activateCallback = [this] { plat::POSTAPPEVENT(plat::KEY_F2, {}, {}, start_); };
    start_->create();

    counter_ = addText(area, {10, 60}, {370, 18}, "");
    // The bar writes its count into counter_.
    bar_ = area->add<PROGRESSBAR>(plat::Pos{10, 40}, plat::Size{370, 16}, counter_);
    bar_->create();
}

void NewEvaluationDialog::loop(plat::ModalLoop& modal) {
    modal.run([this](const plat::LoopEvent& e) {
        if (e.nEvent == plat::EVT_CLOSE || !dialogOpen_) return plat::LoopNext::End;
        if (e.key == plat::KEY_ESC) {
            dialogOpen_ = false;
            return plat::LoopNext::End;
        }
        if (e.key == plat::KEY_F2) startRun();
        // The loop ends when dialogOpen_ was cleared during the run, for example by the close box.
        return dialogOpen_ ? plat::LoopNext::GoOn : plat::LoopNext::End;
    });
}

void NewEvaluationDialog::startRun() {
    // A period that cannot be right starts nothing: ZEMART and the export stay as they are.
    if (const auto problem = periodProblem(aedits_[0]->editBuffer(), aedits_[1]->editBuffer())) {
        plat::CONFIRMBOX(oAdlg_.get(), problem->message, kPeriodTitle, plat::MB_OK,
                         plat::MB_ICONEXCLAMATION);
        ARTEDIT(plat::KEY_GOTO, problem->field);
        return;
    }
    omsg_->setCaption("");
    // Start and quit stay disabled while the run goes on. During the run, Esc and the close box
    // reach it only through the cancel poll.
    start_->disable();
    quit_->disable();
    // GETDATA copies the typed text into the bound values that the run reads.
    group_->GETDATA();
    aedits_[0]->GETDATA();
    aedits_[1]->GETDATA();
    const long count = runEvaluation(dat1_.date(), dat2_.date(), article_, artgr_.text());
    DELKEY();
    quit_->enable();
    start_->enable();
    // Only a completed run is reported as done and exported; a failed one leaves the last export
    // file as it was.
    const bool failed = outcome_ == RunOutcome::Failed;
    // retry_ true means completed. Otherwise outcome_ tells a failure from a cancel.
    msgstat_->setCaption(retry_ ? kRunCompleted : failed ? kRunFailed : kRunCancelled);
    counter_->setCaption(failed ? kRunFailedNoExport : counterLine(count));
    if (retry_) {
        // The evaluation window is disabled while the export writes and is enabled again
        // afterwards.
        window_.window->disable();
        DICTEDIT::exportEvaluation(scope_, oAdlg_.get(), true);
        window_.window->enable();
        plat::SETAPPFOCUS(window_.browse);
        long records = 0;
        // Counts the evaluation table's records, or 0 when no table is open in that area.
        withArt([&records] { records = tbl::USED() ? long(tbl::LASTREC()) : 0; });
        window_.status->setCaption(
            dialogResultText(dat1_.date(), dat2_.date(), nStueck_, nNetto_, records));
    } else {
        window_.status->setCaption(failed ? kStatusFailed : kStatusCancelled);
    }
    // The cursor goes back to the first date, ready for another run.
    ARTEDIT(plat::KEY_GOTO, 1);
}

}  // namespace vok
