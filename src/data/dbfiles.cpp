#include "data/dbfiles.h"

#include <chrono>
#include <memory>

#include "common/dospath.h"
#include "common/reorganise.h"
#include "common/windowvars.h"
#include "data/fixeddialog.h"
#include "data/iffile.h"
#include "data/progressbar.h"
#include "evaltable/artcreate.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/msgbox.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "settings/settings.h"

namespace vok {

namespace tbl = plat::table;

namespace {

// The box of OPENFILES, owned by the progress dialog.
void reportFile(plat::Window* owner, const std::string& oemFile, std::string_view trouble) {
    plat::CONFIRMBOX(owner, reorganiseText(plat::oemToUtf8(oemFile), trouble), "Fehler",
                     plat::MB_OK,
                     plat::MB_SETFOREGROUND | plat::MB_SYSTEMMODAL | plat::MB_ICONEXCLAMATION);
}

// No loop runs while the progress dialog is up: let it paint now and then during a long index
// build. Input stays queued for the dialog that runs next.
void paintNowAndThen(bool force) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    const Clock::time_point now = Clock::now();
    if (!force && now - last < std::chrono::milliseconds(100)) return;
    last = now;
    plat::SLEEP(0.1);
}

// The progress dialog: 320 x 100, centred over the main window (whose y position does not
// count), application-modal.
std::unique_ptr<plat::Dialog> progressDialog() {
    return fixedDialog("Öffne Datenbanken ...", {320, 100}, 80, "10.Arial");
}

const TableDescriptor kHJ{"Hauptjournal", "HJOURN", "HJ", "Hauptjournal", "HJOURN"};
const TableDescriptor kF1{"Kjournal", "KJOURN", "F1", "Kassenjournal", "KDAT"};
const TableDescriptor kC1{"RechDaten", "RECHDAT", "C1", "Rechnung", "RDDAT"};
const TableDescriptor kL1{"Lieferschein", "LIEFER", "L1", "Liefer", "LDAT"};
const TableDescriptor kZLAGER{"Zentrallager", "ZLAGER", "D1", "Zentrallager", "ZLAGER"};
const TableDescriptor kMLAGER{"Lager", "MLAGER", "D1", "Lager", "MLAGER"};

// The journals and the store table, steps in order. False when F1, C1 or (when present) L1 did
// not open; `moved` when the file-error dialog switched to another folder.
bool openJournals(const std::string& dpfad, bool lCentral, const OpeningProgress& progress,
                  bool& moved) {
    const auto present = [&](const char* file) {
        if (IFFILE(dpfad + file)) return true;
        moved = true;
        return false;
    };
    bool lOk = false;
    if (settings::get(settings::Flag::MainJournal)) {
        if (!present("HJOURN.DBF")) return false;
        tbl::DBSELECTAREA(kAreaHJ);
        OPENFILES(dpfad, progress, kHJ, "DTOS(HJ->KDAT)");
    }
    if (!present("KJOURN.DBF")) return false;
    tbl::DBSELECTAREA(kAreaF1);
    lOk = OPENFILES(dpfad, progress, kF1, "DTOS(F1->KDAT)");
    if (lOk) {
        lOk = false;
        if (!present("RECHDAT.DBF")) return false;
        tbl::DBSELECTAREA(kAreaC1);
        lOk = OPENFILES(dpfad, progress, kC1, "DTOS(C1->DATUM)");
    }
    if (lOk) {
        lOk = true;
        if (plat::fileExists(dpfad + "LIEFER.DBF")) {
            tbl::DBSELECTAREA(kAreaL1);
            lOk = OPENFILES(dpfad, progress, kL1, "DTOS(L1->DATUM)");
        }
    }
    // No fallback from one store table to the other; a missing one is silent.
    tbl::DBSELECTAREA(kAreaD1);
    const TableDescriptor& store = lCentral ? kZLAGER : kMLAGER;
    if (plat::fileExists(dpfad + store.file + ".DBF")) OPENFILES(dpfad, progress, store, "ARTNUM");
    return lOk;
}

}  // namespace

bool DBFILES(bool lJournals, std::string_view cPath, bool lCentral) {
    plat::CallScope call("DBFILES");
    std::string dpfad = plat::RTRIM(cPath);
    if (dpfad.empty() || dpfad.back() != '\\') dpfad += '\\';
    if (auto* pfad = windowvars::panel(windowvars::Panel::DataFolder)) {
        pfad->setCaption(" " + plat::oemToUtf8(settings::trimmed(settings::Text::DataFolder)));
    }
    std::unique_ptr<plat::Dialog> dlg = progressDialog();
    auto* text = dlg->drawingArea()->add<plat::Static>(plat::Pos{10, 50}, plat::Size{290, 16});
    text->create();
    auto* prgtx = dlg->drawingArea()->add<plat::Static>(plat::Pos{10, 30}, plat::Size{290, 16});
    prgtx->create();
    auto* bar = dlg->drawingArea()->add<PROGRESSBAR>(plat::Pos{10, 10}, plat::Size{290, 16}, prgtx);
    bar->create();
    bar->MINIMUM(1);
    bar->every = 100;
    const OpeningProgress progress{dlg.get(), text, bar};
    paintNowAndThen(true);

    tbl::workspace().closeAllExcept(kAreaFIP);

    bool lOk = false;
    const std::string folder = dpfad.substr(0, dpfad.size() - 1);
    if (!plat::folderExists(folder)) {
        IFFILE(dpfad, true);
    } else {
        bool moved = false;
        if (lJournals) lOk = openJournals(dpfad, lCentral, progress, moved);
        const ZemartOpening zemart =
            moved ? ZemartOpening{} : openEvaluationTable(dpfad, ZemartOpener::Tables);
        if (!zemart.setAside.empty())
            plat::CONFIRMBOX(dlg.get(), setAsideText(zemart.setAside), kSetAsideTitle, plat::MB_OK,
                             plat::MB_SETFOREGROUND | plat::MB_ICONEXCLAMATION);
        // No run can fill a table that another VOK->ZEM on this data folder holds.
        if (zemart == ZemartOpen::InUse) {
            plat::CONFIRMBOX(dlg.get(), inUseText(dpfad), "Fehler", plat::MB_OK,
                             plat::MB_SETFOREGROUND | plat::MB_ICONEXCLAMATION);
            lOk = false;
        }
    }
    dlg->destroy();
    return lOk;
}

bool OPENFILES(std::string_view dpfad, const OpeningProgress& progress,
               const TableDescriptor& aFile, std::string_view cIdxKey) {
    plat::CallScope call("OPENFILES");
    PROGRESSBAR* bar = progress.bar;
    plat::Static* oText = progress.text;
    oText->setCaption("öffne  Datei   " + aFile.caption + " ...");
    const std::string table = std::string(dpfad) + aFile.file;
    tbl::DBUSEAREA(hostFile(table + ".DBF", "DBUSEAREA"), aFile.alias, tbl::OpenMode::Shared);
    if (tbl::NETERR() || !tbl::USED()) {
        reportFile(progress.dialog, table + ".DBF", kFileNotOpened);
        return false;
    }
    bar->CURRENT(1);
    bar->every = 1;
    bar->MAXIMUM(3);

    if (settings::get(settings::Flag::LocalIndexes)) {
        const std::uint32_t count = tbl::LASTREC();
        oText->setCaption("erzeuge Index   " + aFile.indexCaption + " ...          " +
                          plat::LTRIM(plat::STR(count)) + " Sätze");
        bar->CURRENT(1);
        bar->every = 100;
        bar->MAXIMUM(count);
        const std::string local =
            settings::trimmed(settings::Text::ProgramFolder) + "\\" + aFile.indexFile + ".NTX";
        const auto host = hostFile(local, "DBCREATEINDEX");
        tbl::DBCREATEINDEX(host, cIdxKey, [bar](std::uint32_t recno) {
            bar->INCREMENT(recno);
            paintNowAndThen(false);
        });
        tbl::DBCLEARINDEX();
        tbl::DBSETINDEX(host);
        return true;
    }

    const std::string index = std::string(dpfad) + aFile.indexFile + ".NTX";
    if (plat::fileExists(index)) {
        {
            // An index of another table, or on another key (the engine refuses it), is this
            // table's faulty index.
            const plat::IgnoredErrors foreign([](const plat::ErrorInfo& e) {
                return e.genCode == plat::gencode::kIndexMismatch;
            });
            tbl::DBSETINDEX(hostFile(index, "DBSETINDEX"), cIdxKey);
        }
        // A damaged index that the error handler let pass leaves the table without its order:
        // reading it in record order would give a wrong result, so it counts as faulty.
        if (tbl::ORDNUMBER() == 1) {
            bar->INCREMENT();
            return !tbl::NETERR();
        }
    }
    tbl::DBCLOSEAREA();
    reportFile(progress.dialog, index, kFileFaulty);
    return false;
}

}  // namespace vok
