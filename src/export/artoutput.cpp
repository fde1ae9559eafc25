/*
 * Asks where to write the evaluation table ART and writes it there. ARTOUTPUT reads the file name,
 * folder and firm data from the settings, counts ART's records and reads the incomplete mark, then
 * runs an ExportDialog until it closes. The dialog's buttons only post their keys, and its loop
 * acts on them: F2 writes the file through writeFile, F3 calls INET, and Esc or a close request
 * ends it. With lAuto the loop writes once on its first event and closes.
 */
#include "export/artoutput.h"

#include <string>

#include "common/delkey.h"
#include "common/helpobject.h"
#include "common/xbpget.h"
#include "data/progressbar.h"
#include "evaltable/artcreate.h"
#include "export/exportfile.h"
#include "export/inet.h"
#include "platform/error/callchain.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/gui/msgbox.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "resources/images.h"
#include "settings/settings.h"

namespace vok {

namespace {

namespace tbl = plat::table;

// dialogPos centres this size on the desktop, 30 units off the middle: on 1024x768 the dialog sits
// at (332, 314).
constexpr plat::Size kSize{360, 200};

// Shown instead of the record count only when the table is marked incomplete and still holds
// records; an empty table shows its count.
constexpr const char* kIncompleteLine = "Achtung: die letzte Auswertung ist unvollständig!";

// Selects ART; its record count, 0 when it is not open.
long selectZemart() {
    // When ART cannot be selected the dialog gets 0 records, which disables writing.
    if (!tbl::DBSELECTAREA("ART")) return 0;
    return static_cast<long>(tbl::LASTREC());
}

// The two entries are bound by reference to artpf_ and arttx_, so these strings must stay in place
// while the controls live.
class ExportDialog {
  public:
    ExportDialog(plat::Window* parent, plat::Window* owner, ExportContext ctx, std::string artpf,
                 std::string arttx, long records, bool incomplete);
    ExportDialog(const ExportDialog&) = delete;
    ExportDialog& operator=(const ExportDialog&) = delete;
    ~ExportDialog() { dlg_.destroy(); }

    // The dialog's loop; returns when it ends.
    void run(bool lAuto);

  private:
    plat::Static* addText(plat::Pos pos, plat::Size size, const std::string& caption);
    XBPGET* addEntry(plat::Pos pos, std::string& variable, int length);
    plat::PushButton* addButton(plat::Pos pos, plat::Size size, const std::string& caption,
                                int key);
    void writeFile(bool lAuto);
    // Tests the target; false (after its message box) when nothing may be written there.
    bool targetReady(const ExportTarget& target);

    ExportContext ctx_;
    std::string artpf_;
    std::string arttx_;
    long records_;
    bool incomplete_;
    plat::ModalLoop loop_;  // before the window: gives the focus back after it is gone
    plat::Dialog dlg_;
    XBPGET* name_ = nullptr;
    XBPGET* folder_ = nullptr;
    plat::PushButton* start_ = nullptr;
    plat::PushButton* close_ = nullptr;
    plat::Static* prgtx_ = nullptr;
    PROGRESSBAR* bar_ = nullptr;
};

plat::Pos dialogPos() {
    const plat::Size desk = plat::APPDESKTOP()->currentSize();
    return {(desk.w - kSize.w) / 2, (desk.h - kSize.h) / 2 + 30};
}

ExportDialog::ExportDialog(plat::Window* parent, plat::Window* owner, ExportContext ctx,
                           std::string artpf, std::string arttx, long records, bool incomplete)
    : ctx_(std::move(ctx)),
      artpf_(plat::PADR(artpf, 80)),
      arttx_(plat::PADR(arttx, 40)),
      records_(records),
      incomplete_(incomplete),
      dlg_(parent, owner ? owner : plat::SETAPPWINDOW(), dialogPos(), kSize) {
    dlg_.title = exportTitle(records_);
    dlg_.icon = kIconDrive;
    dlg_.taskList = true;
    dlg_.maxButton = false;
    dlg_.minButton = false;
    dlg_.border = plat::BORDER_FIXED_SUNKEN2;
    dlg_.create();
    dlg_.setModalState(plat::MODAL_APPLICATION);
    dlg_.setHelpLink({HELPOBJECT(), kHelpExport});

    addText({10, 142}, {150, 18}, "Auswertung in Datei schreiben:");
    addText({10, 112}, {80, 18}, "Dateiname:");
    name_ = addEntry({90, 112}, arttx_, 40);
    addText({10, 92}, {80, 18}, "Zielverzeichnis:");
    folder_ = addEntry({90, 92}, artpf_, 80);
    start_ = addButton({2, 2}, {100, 25}, "Output Start  F2", plat::KEY_F2);
    addButton({122, 2}, {104, 25}, "Email Versand F3", plat::KEY_F3);
    close_ = addButton({248, 2}, {100, 25}, "Beenden   ESC", plat::KEY_ESC);
    dlg_.show();

    prgtx_ = addText({10, 60}, {330, 18}, "");
    bar_ = dlg_.drawingArea()->add<PROGRESSBAR>(plat::Pos{10, 40}, plat::Size{330, 16}, prgtx_);
    bar_->create();

    prgtx_->setCaption(incomplete_ && records_ > 0 ? kIncompleteLine : exportCountText(records_));
    // Besides the disabled button, run's loop checks records_ > 0, so neither the F2 key nor the
    // automatic path writes an empty table.
    if (records_ == 0) start_->disable();
}

plat::Static* ExportDialog::addText(plat::Pos pos, plat::Size size, const std::string& caption) {
    auto* s = dlg_.drawingArea()->add<plat::Static>(pos, size);
    s->caption = caption;
    s->create();
    return s;
}

XBPGET* ExportDialog::addEntry(plat::Pos pos, std::string& variable, int length) {
    auto* e = dlg_.drawingArea()->add<XBPGET>(pos, plat::Size{210, 20});
    // Any text handed in replaces the bound string. Every call answers with the string's current
    // value, so GETDATA copies the edit into artpf_ or arttx_.
    e->dataLink = [&variable](const plat::Value& x) {
        if (x.isText()) variable = x.text();
        return plat::Value(variable);
    };
    e->tabStop = true;
    e->Picture = "@!";
    e->bufferLength = length;
    e->keyboardCallback = [](int) {};
    e->create();
    e->SETDATA();
    return e;
}

plat::PushButton* ExportDialog::addButton(plat::Pos pos, plat::Size size,
                                          const std::string& caption, int key) {
    auto* b = dlg_.drawingArea()->add<plat::PushButton>(pos, size);
    b->caption = caption;
    b->tabStop = true;
    // A click posts the button's key to the dialog, so clicks and keystrokes take the same path
    // through run's loop.
    b->activateCallback = [this, key] { plat::POSTAPPEVENT(key, {}, {}, &dlg_); };
    b->create();
    return b;
}

void ExportDialog::run(bool lAuto) {
    plat::SETAPPFOCUS(&dlg_);
    // The automatic export acts on the first event: make sure one comes.
    if (lAuto) plat::POSTAPPEVENT(plat::EVT_USER, {}, {}, &dlg_);
    loop_.run([&](const plat::LoopEvent& e) {
        // A close request ends the loop before any key is looked at.
        if (e.nEvent == plat::EVT_CLOSE) return plat::LoopNext::End;
        if (e.key == plat::KEY_F3 && records_ > 0) {
            INET(&dlg_);
            plat::SETAPPFOCUS(&dlg_);
        }
        // With lAuto any event, even the one run posts itself, triggers the write, and the next
        // line ends the loop: an automatic export writes at most once.
        if ((e.key == plat::KEY_F2 || lAuto) && records_ > 0) writeFile(lAuto);
        return e.key == plat::KEY_ESC || lAuto ? plat::LoopNext::End : plat::LoopNext::GoOn;
    });
}

bool ExportDialog::targetReady(const ExportTarget& target) {
    // A floppy target shows its drive text and must report ready. Any other target only needs an
    // existing folder.
    if (target.floppy) {
        prgtx_->setCaption(exportDriveText(target));
        if (!plat::DISKREADYW(target.folder)) {
            plat::CONFIRMBOX(&dlg_, driveNotReadyText(target), kExportBoxTitle, plat::MB_OK,
                             plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND);
            return false;
        }
    } else if (!plat::folderExists(target.folder)) {
        plat::CONFIRMBOX(&dlg_, folderMissingText(target), kExportBoxTitle, plat::MB_OK,
                         plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND);
        return false;
    }
    return true;
}

void ExportDialog::writeFile(bool lAuto) {
    // A table that no run completed goes out only when the user says so, never by itself.
    if (incomplete_ &&
        (lAuto ||
         plat::CONFIRMBOX(&dlg_, incompleteQuestion("in die Datei schreiben"), kExportBoxTitle,
                          plat::MB_YESNO, plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND,
                          plat::MB_DEFBUTTON2) != plat::MBID_YES)) {
        return;
    }
    tbl::DBSELECTAREA("ART");
    // Kept so that ART's record is selected again at the end, whatever the writing did with the
    // record pointer.
    const std::uint32_t recno = tbl::RECNO();
    // Both buttons stay disabled until the write is done, so neither can post another F2 or Esc
    // meanwhile.
    start_->disable();
    close_->disable();
    // The edited texts must reach artpf_ and arttx_ before exportTarget builds the target from
    // them.
    folder_->GETDATA();
    name_->GETDATA();

    const ExportTarget target = exportTarget(artpf_, arttx_);
    if (targetReady(target)) {
        // A path that does not resolve counts as a failed write with ENOENT, and no file is
        // attempted.
        const std::optional<std::string> host = plat::resolvePath(target.path);
        // The bar runs from 1 to ART's record count and shows its counter text every 10 steps; the
        // callback hands each n to INCREMENT.
        bar_->MINIMUM(1);
        bar_->every = 10;
        bar_->MAXIMUM(static_cast<double>(tbl::LASTREC()));
        const ExportWrite done =
            host ? writeExportFile(*host, ctx_, currentTime(),
                                   [this](long n) { bar_->INCREMENT(static_cast<double>(n)); })
                 : ExportWrite{ENOENT, {}, 0};
        if (done.written()) {
            prgtx_->setCaption(exportDoneText(arttx_, target));
        } else {
            const std::string failed = exportFailedText(arttx_, done);
            prgtx_->setCaption(failed);
            // The automatic export closes at once: the status line alone would go unseen. A
            // refusal needs the user's correction and is longer than the line; a full disk asks
            // the user to act: the box says where and what stayed as it was.
            const bool full = plat::diskFull(done.error);
            // A box for an automatic run, a full disk or a refusal. Its text is, in this order,
            // the refusal, the full-disk text, or the failure line.
            if (lAuto || full || !done.refused.empty()) {
                plat::CONFIRMBOX(&dlg_,
                                 !done.refused.empty() ? done.refused
                                 : full                ? exportDiskFullText(target)
                                                       : failed,
                                 kExportBoxTitle, plat::MB_OK,
                                 plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND);
            }
        }
    }
    start_->enable();
    close_->enable();
    tbl::DBSELECTAREA("ART");
    tbl::DBGOTO(recno);
}

}  // namespace

// No output name is given, so ARTOUTPUT keeps the export file name from the settings.
ExportBranch settingsBranch() {
    return {
        settings::get(settings::Text::BranchNumber), settings::get(settings::Text::BranchName), {}};
}

void ARTOUTPUT(plat::Window* oParent, plat::Window* oOwner, const ExportBranch& branch,
               bool lAuto) {
    plat::CallScope call("ARTOUTPUT");
    std::string arttx = settings::get(settings::Text::ExportFile);
    // An output name in the branch replaces the configured file name; an empty one leaves it.
    if (!plat::EMPTY(plat::Value(branch.output))) arttx = branch.output;
    const std::string artpf = settings::get(settings::Text::ExportFolder);
    const long records = selectZemart();
    // Read once here, so the dialog keeps this state for as long as it stays open.
    const bool incomplete = evaluationIncomplete();

    ExportContext ctx;
    ctx.customer = settings::get(settings::Text::CustomerName);
    ctx.branchNo = branch.number;
    ctx.branchName = branch.name;
    ctx.companyNo = settings::get(settings::Text::CompanyNumber);
    ctx.currency = settings::get(settings::Text::CurrencySymbol);
    ctx.today = plat::today();
    {
        ExportDialog dialog(oParent, oOwner, std::move(ctx), artpf, arttx, records, incomplete);
        dialog.run(lAuto);
    }
    DELKEY();
}

}  // namespace vok
