/*
 * Drives the new-evaluation dialog. NEWOUT builds a fixed-size modal dialog with two date fields,
 * a group field, two buttons, two message lines, a counter and a progress bar, then loops on
 * events until Esc, a close or the close callback ends it. F2 reads the fields back and calls
 * ZEMJOB, which runs the evaluation through a DialogRunView; that view writes into the members
 * NEWOUT set (msgstat, omsg, oProgress_, oAdlg) and into the window's otex and rbrowse. The retry
 * member is the cancel flag during a run and the outcome after it: ZEMJOB sets it from the result,
 * and NEWOUT chooses between the export and the cancelled text from it.
 */
#include "evaluation/newout.h"

#include <QApplication>

#include "common/delkey.h"
#include "common/xbpget.h"
#include "data/dbfiles.h"
#include "data/progressbar.h"
#include "evaluation/artcreate.h"
#include "evaluation/dictedit.h"
#include "evaluation/evaltexts.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/error/error.h"
#include "platform/gui/events.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "settings/settings.h"

namespace vok {

namespace tbl = plat::table;

namespace {

bool privateFlag(const char* name) {
    // Only a logical true counts; a value of any other type reads as false.
    const plat::Value v = plat::memvarGet(name);
    return v.isLogical() && v.logical();
}

// The caption is set before create(), so the control is created with its text.
plat::Static* addText(plat::Window* area, plat::Pos pos, plat::Size size, const char* caption) {
    auto* s = area->add<plat::Static>(pos, size);
    s->caption = caption;
    s->create();
    return s;
}

// Runs fn with the evaluation table selected, then selects what was selected before.
template <class Fn>
void withArt(Fn fn) {
    // The earlier area is restored only when fn returns; if fn throws, kArtArea stays selected.
    const int before = tbl::SELECT();
    tbl::DBSELECTAREA(kArtArea);
    fn();
    tbl::DBSELECTAREA(before);
}

}  // namespace

// ---- The run's view

DialogRunView::DialogRunView(DICTEDIT& owner) : owner_(owner) {}

void DialogRunView::phase(std::string_view text) {
    // Null while no dialog is open, because NEWOUT sets msgstat only for the life of its dialog; a
    // phase text then goes nowhere.
    if (owner_.msgstat) owner_.msgstat->setCaption(std::string(text));
}

void DialogRunView::hint(std::string_view text) {
    if (owner_.omsg) owner_.omsg->setCaption(std::string(text));
}

void DialogRunView::status(std::string_view text) {
    // Only the latest text is kept, so texts replaced within the same kPaintEvery are never shown.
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
    // lastPaint_ starts at the clock's epoch, so the first call paints. With kPaintEvery at 100
    // ms, calls 40 and 90 ms after a paint only leave their text pending, and a call at 120 ms
    // paints the latest one.
    if (!force && now - lastPaint_ < kPaintEvery) return;
    lastPaint_ = now;
    if (statusPending_ && owner_.otex) {
        owner_.otex->setCaption(pendingStatus_);
        ++statusPaints;
    }
    // Cleared even when otex is null, so a status with no line to show it in is dropped, not kept.
    statusPending_ = false;
    if (browsePending_ && owner_.rbrowse) {
        // The browse shows the evaluation table, so its refresh runs with the art area selected;
        // the run's own selection is restored afterwards.
        withArt([this] { owner_.rbrowse->refreshAll(); });
        ++browsePaints;
    }
    browsePending_ = false;
}

void DialogRunView::progressRange(long minimum, long every, long maximum) {
    PROGRESSBAR* bar = owner_.oProgress_;
    // progress() takes the position modulo every_, so a zero or negative every becomes 1.
    every_ = every > 0 ? every : 1;
    if (!bar) return;
    bar->MINIMUM(static_cast<double>(minimum));
    bar->every = static_cast<double>(every_);
    bar->MAXIMUM(static_cast<double>(maximum));
}

void DialogRunView::progress(long position) {
    lastPosition_ = position;
    PROGRESSBAR* bar = owner_.oProgress_;
    if (!bar) return;
    // The counter text and the bar's wake-up at most every 50 ms; the position always.
    const Clock::time_point now = Clock::now();
    // With every 100: positions 100 and 200 go through INCREMENT if 50 ms have passed since the
    // last one. Position 150, or 200 arriving within 50 ms, only sets CURRENT.
    if (position % every_ == 0 && now - lastCaption_ >= std::chrono::milliseconds(50)) {
        lastCaption_ = now;
        bar->INCREMENT(static_cast<double>(position));
    } else {
        bar->CURRENT(static_cast<double>(position));
    }
}

bool DialogRunView::pollCancel() {
    if (owner_.oAdlg) plat::SETAPPFOCUS(owner_.oAdlg);
    const bool go = owner_.ABBRUCH(owner_.retry);
    // A cancel clears retry, so ABBRUCH returns false at once for every later poll of the same
    // run.
    if (!go) owner_.retry = false;
    return go;
}

void DialogRunView::finish() {
    // Forced, so the last pending status and browse refresh are shown even within kPaintEvery of
    // the previous paint. The bar then goes through INCREMENT with the last position.
    paintIfDue(true);
    if (owner_.oProgress_) owner_.oProgress_->INCREMENT(static_cast<double>(lastPosition_));
}

// ---- DICTEDIT's dialog methods

bool DICTEDIT::ABBRUCH(bool) {
    bool flag = retry;
    // A run that is already cancelled is not polled again.
    if (!flag) return false;
    // Reads only what is waiting: the poll never waits, and nothing it reads is dispatched.
    while (flag) {
        plat::Value mp1, mp2;
        plat::Window* target = nullptr;
        // A close or Esc sets flag to false, which ends the loop, so events after it stay queued.
        // EVT_NONE ends the loop too.
        const int nEvent = plat::APPEVENT(mp1, mp2, target, 0.1);
        if (nEvent == plat::EVT_NONE) break;
        if (nEvent == plat::EVT_CLOSE) flag = false;
        if (nEvent == plat::EVT_KEYBOARD && mp1.isNumber() &&
            static_cast<int>(mp1.number()) == plat::KEY_ESC)
            flag = false;
    }
    return flag;
}

long DICTEDIT::ZEMJOB(plat::Date dFrom, plat::Date dTo, const std::string& cArticle,
                      const std::string& cGroup) {
    plat::CallScope call("DICTEDIT:ZEMJOB");
    RunRequest request;
    request.from = dFrom;
    request.to = dTo;
    request.article = cArticle;
    request.group = cGroup;
    request.mainJournal = settings::get(settings::Flag::MainJournal);
    request.storePrice = settings::get(settings::Flag::StorePrice);
    // Set before the run because the view's pollCancel goes through ABBRUCH, which reports a
    // cancel at once while retry is false.
    retry = true;
    DialogRunView view(*this);
    const RunResult result = vok::ZEMJOB(request, view);
    view.finish();
    // From here on, retry means the run completed; NEWOUT reads it right after this call.
    retry = result.completed();
    nStueck = result.nStueck;
    nNetto = result.nNetto;
    return result.count;
}

void DICTEDIT::ARTEDIT(int nKey, int n) {
    // The target is 1-based over aedits, which holds only the two date fields; no target means the
    // key does not move focus.
    const std::optional<int> target = artEditTarget(nKey, n, static_cast<int>(aedits.size()));
    if (!target) return;
    XBPGET* field = aedits[static_cast<std::size_t>(*target - 1)];
    field->setInsertMode(false);
    plat::SETAPPFOCUS(field);
}

void DICTEDIT::NEWOUT() {
    plat::CallScope call("DICTEDIT:NEWOUT");
    // Blank texts of 13 characters, the group field's buffer length. article stays blank, and the
    // rules trim a filter and let an empty one match every line, so no article filter applies.
    plat::Value artgr(std::string(13, ' '));
    const std::string article(13, ' ');

    plat::SETAPPFOCUS(rbrowse);
    // No cursor while the dialog is open; the row cursor is set again after the dialog is
    // destroyed.
    rbrowse->setCursorMode(plat::BROWSE_CURSOR_NONE);
    rbrowse->configure();
    rbrowse->show();
    rbrowse->refreshCurrent();

    // The private variables published below with declareObject live in this scope, so they last
    // until NEWOUT returns.
    plat::PrivateScope privates;
    privates.declare("oProgress");
    privates.declare("OPrgtx");

    const Period period = previousMonth(plat::today());
    plat::Value dat1(period.from);
    plat::Value dat2(period.to);
    long count = 0;
    retry = true;
    dialogOpen = true;

    const plat::Size desk = plat::APPDESKTOP()->currentSize();
    // Centred on the desktop, then moved 30 down: on a 1024x768 desktop the corner is at (312,
    // 314).
    auto dlg = std::make_unique<plat::Dialog>(
        plat::APPDESKTOP(), oDlg.get(), plat::Pos{(desk.w - 400) / 2, (desk.h - 200) / 2 + 30},
        plat::Size{400, 200});
    oAdlg = dlg.get();
    dlg->title = "Auswertung neu " + plat::oemToUtf8(plat::TRIM(plat::memvarGet("nPfad").text()));
    dlg->closeCallback = [] { dialogOpen = false; };
    dlg->icon = 110;
    dlg->sysMenu = true;
    dlg->maxButton = false;
    dlg->minButton = false;
    dlg->border = plat::BORDER_FIXED_SUNKEN2;
    dlg->create();
    dlg->setModalState(plat::MODAL_APPLICATION);
    dlg->show();
    plat::Window* area = dlg->drawingArea();

    aedits.clear();
    // Each field is linked to a Value of NEWOUT by reference. SETDATA shows the Value at once, and
    // GETDATA writes the edit back into it later. nav is the number ARTEDIT gets with each key.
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
    aedits.push_back(addField({80, 142}, 65, dat1, "99.99.9999", 10, 1));
    addText(area, {150, 142}, {20, 18}, "bis");
    aedits.push_back(addField({170, 142}, 65, dat2, "99.99.9999", 10, 2));
    addText(area, {245, 142}, {50, 18}, "W.Gruppe");
    // Not added to aedits, so ARTEDIT moves focus only between the two dates.
    XBPGET* group = addField({300, 142}, 80, artgr, "@!", 13, 3);

    const auto addLine = [&](plat::Pos pos, const char* font) {
        auto* s = area->add<plat::Static>(pos, plat::Size{370, 18});
        s->options = plat::TEXT_CENTER | plat::TEXT_VCENTER;
        s->create();
        s->setColorFG(plat::COLOR_BLUE);
        s->setFontCompoundName(font);
        return s;
    };
    msgstat = addLine({10, 90}, "11.Helv Fett");
    omsg = addLine({10, 110}, "9.Helv Fett");

    auto* quit = area->add<plat::PushButton>(plat::Pos{288, 2}, plat::Size{100, 25});
    quit->caption = "Beenden   ESC";
    // Clears retry and posts Esc, which the event loop takes as the end of the dialog.
    quit->activateCallback = [this, quit] {
        retry = false;
        plat::POSTAPPEVENT(plat::KEY_ESC, {}, {}, quit);
    };
    quit->create();
    auto* start = area->add<plat::PushButton>(plat::Pos{2, 2}, plat::Size{120, 25});
    start->caption = "Auswertung Start  F2";
    // Posts F2, so the button and the key take the same path through the loop.
    start->activateCallback = [start] { plat::POSTAPPEVENT(plat::KEY_F2, {}, {}, start); };
    start->create();

    plat::Static* counter = addText(area, {10, 60}, {370, 18}, "");
    auto* bar = area->add<PROGRESSBAR>(plat::Pos{10, 40}, plat::Size{370, 16});
    bar->create();
    oProgress_ = bar;
    privates.declareObject("OPrgtx", counter);
    privates.declareObject("oProgress", bar);

    plat::SETAPPFOCUS(oAdlg);
    // Records the focus after handing it to the dialog.
    oFocus = plat::SETAPPFOCUS();

    bool opened = false;
    try {
        // A failing open that the error box reported throws RuntimeError, which counts as not
        // opened: the dialog is then torn down without entering the loop.
        opened = DBFILES(true, plat::memvarGet("nPfad").text(), privateFlag("lzen"));
    } catch (const plat::RuntimeError&) {
        // Reported by the error box.
    }
    if (opened) {
        plat::SETAPPFOCUS(oAdlg);
        ARTEDIT(plat::KEY_GOTO, 1);
        int nEvent = 0;
        while (nEvent != plat::EVT_CLOSE && dialogOpen) {
            const plat::LoopStep step = plat::dispatchNextEvent();
            nEvent = step.nEvent;
            const int key = step.key;
            if (key == plat::KEY_ESC) {
                dialogOpen = false;
                break;
            }
            if (key != plat::KEY_F2) continue;

            omsg->setCaption("");
            // Both buttons stay disabled until ZEMJOB returns, so neither can start a second run
            // or a close during this one.
            start->disable();
            quit->disable();
            // Writes the edits back into artgr, dat1 and dat2 before ZEMJOB reads them.
            group->GETDATA();
            aedits[0]->GETDATA();
            aedits[1]->GETDATA();
            count = ZEMJOB(dat1.date(), dat2.date(), article, artgr.text());
            DELKEY();
            quit->enable();
            start->enable();
            msgstat->setCaption(retry ? kRunCompleted : kRunCancelled);
            counter->setCaption(counterLine(count));
            // retry holds whether the run completed; only a completed run is exported.
            if (retry) {
                oDlg->disable();
                // The main window is disabled while the export runs.
                exportEvaluation(privateFlag("lfil"), true);
                oDlg->enable();
                plat::SETAPPFOCUS(rbrowse);
                long records = 0;
                // Counted in the art area; with no table open there, the result line shows 0
                // records.
                withArt([&records] { records = tbl::USED() ? long(tbl::LASTREC()) : 0; });
                otex->setCaption(
                    dialogResultText(dat1.date(), dat2.date(), nStueck, nNetto, records));
            } else {
                otex->setCaption(kStatusCancelled);
            }
            // Focus returns to the first date for the next run.
            ARTEDIT(plat::KEY_GOTO, 1);
        }
    }
    // The dialog is about to be destroyed, so each pointer into it is cleared first; the view's
    // null checks then skip them.
    oProgress_ = nullptr;
    msgstat = nullptr;
    omsg = nullptr;
    aedits.clear();
    oAdlg = nullptr;
    dlg->destroy();
    dlg.reset();
    // Gives the browse its row cursor back, as it had before NEWOUT.
    rbrowse->setCursorMode(plat::BROWSE_CURSOR_ROW);
    rbrowse->configure();
    rbrowse->show();
}

}  // namespace vok
