/*
 * Runs the evaluation window over ZEMART. AUSWERTUNG builds a DICTEDIT: its constructor shows the
 * bare dialog, and CREATE opens the data tables, adds the status line, five buttons and a browse,
 * then blocks in the window's loop until Esc or close. The buttons and the browse's keys both end
 * up in AHANDLEKEY, which starts the new-evaluation dialog, printing, the export, deleting a
 * record or closing. The browse columns read ART by its alias on every fetch, guarded by artOpen,
 * and format their cells with the field's ZEMART spec. The static oFocus carries the focus owner
 * from CREATE to QZCLOSE.
 */
#include "evaluation/dictedit.h"

#include "common/areabrowse.h"
#include "common/delkey.h"
#include "common/helpobject.h"
#include "common/windowvars.h"
#include "data/dbfiles.h"
#include "evaltable/artcreate.h"
#include "evaluation/evaltexts.h"
#include "evaluation/newevaluationdialog.h"
#include "export/artoutput.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/error/error.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/gui/msgbox.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "print/artprint.h"

namespace vok {

namespace tbl = plat::table;

// Stays null until CREATE has put the focus on the browse; QZCLOSE checks that it is still alive
// before using it.
plat::Window* DICTEDIT::oFocus = nullptr;

namespace {

using windowvars::mainDialog;

// If the name is not among ZEMART's fields, the spec stays default-constructed.
tbl::FieldSpec zemartField(const std::string& name) {
    tbl::FieldSpec spec;
    for (const auto& f : zemartStructure())
        if (f.name == name) spec = f;
    return spec;
}

// The cell text of a ZEMART field: numbers with the field's decimals (right-aligned in their
// column, so blanks in front would only shift them), texts without their padding.
std::function<std::string(const plat::Value&)> fieldFormat(const tbl::FieldSpec& spec) {
    // The spec is captured by value, so each column keeps its own width and decimals; for PREIS
    // (10, 2) the value 12.5 gives STR "     12.50", and LTRIM leaves "12.50".
    return [spec](const plat::Value& v) -> std::string {
        if (v.isNumber()) return plat::LTRIM(plat::STR(v.number(), spec.width, spec.dec));
        if (v.isDate()) return plat::DTOC(v.date());
        if (v.isText()) return plat::oemToUtf8(plat::RTRIM(v.text()));
        return {};
    };
}

// Looks the table up by its alias, not by area 15, so it is false both when no area carries ART
// and when that area is closed.
bool artOpen() {
    tbl::WorkArea* art = tbl::workspace().find("ART");
    return art && art->used();
}

// Every button gets height 22 and the same font; the caption is set here, but the control is only
// created later in CREATE.
plat::PushButton* addButton(plat::Window* parent, plat::Pos pos, int width, const char* caption) {
    auto* b = parent->add<plat::PushButton>(pos, plat::Size{width, 22},
                                            plat::PresParam{{}, {}, "9.Arial"});
    b->caption = caption;
    return b;
}

}  // namespace

// The DICTEDIT is a temporary: CREATE blocks until the window closes, and then the destructor ends
// loop_, which gives the main window back.
void AUSWERTUNG(const EvaluationScope& scope) {
    plat::CallScope call("AUSWERTUNG");
    DICTEDIT(scope).CREATE();
}

// loop_ is declared before oDlg, so the main window is disabled before the dialog exists; the
// dialog opens 3 pixels right of and below the main window.
DICTEDIT::DICTEDIT(EvaluationScope scope) : scope_(std::move(scope)), loop_(mainDialog()) {
    const plat::Pos pos = windowvars::mainPos();
    oDlg = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), mainDialog(),
                                          plat::Pos{pos.x + 3, pos.y + 3}, plat::Size{634, 440});
    oDlg->border = plat::BORDER_FIXED_SUNKEN2;
    oDlg->icon = 110;
    oDlg->taskList = true;
    oDlg->maxButton = false;
    oDlg->minButton = false;
    oDlg->title = windowTitle(scope_.central, plat::oemToUtf8(scope_.dataFolder));
    oDlg->create();
    oDlg->setHelpLink(helpLabel(kHelpEvaluation));
    oDlg->show();
    plat::SETAPPFOCUS(oDlg.get());
}

DICTEDIT::~DICTEDIT() = default;

DICTEDIT& DICTEDIT::CREATE() {
    plat::CallScope call("DICTEDIT:CREATE");
    // Errors from opening the tables are swallowed here because the error box has already reported
    // them; whether ART is open decides what follows.
    try {
        DBFILES(false, scope_.dataFolder, scope_.central);
    } catch (const plat::RuntimeError&) {
        // Reported by the error box; the window shows what is open.
    }
    tbl::DBSELECTAREA(kArtArea);
    // No evaluation table (another VOK->ZEM holds it, or opening it failed): the user has been
    // told, and a window over nothing would claim that there is no evaluation.
    if (!artOpen()) {
        // The window is destroyed before it has any controls, and windowLoop never runs.
        oDlg->destroy();
        return *this;
    }
    // A count of 0 keeps the kNoEvaluation text in the status line.
    nLastrec = static_cast<long>(tbl::LASTREC());

    plat::Window* area = oDlg->drawingArea();
    otex = area->add<plat::Static>(plat::Pos{10, 390}, plat::Size{600, 16},
                                   plat::PresParam{{}, {}, "9.Arial"});
    if (nLastrec == 0) otex->caption = kNoEvaluation;
    oGroup = area->add<plat::Static>(plat::Pos{1, 1}, plat::Size{622, 394});
    oGroup->type = plat::STATIC_GROUPBOX;

    plat::PushButton* oButton = addButton(oGroup, {4, 4}, 120, "Auswertung neu F2");
    oButton->activateCallback = [this] { AHANDLEKEY(plat::KEY_F2); };
    plat::PushButton* insbutton = addButton(oGroup, {126, 4}, 130, "Auswertung Druck F3");
    insbutton->activateCallback = [this] { AHANDLEKEY(plat::KEY_F3); };
    plat::PushButton* sendbtn = addButton(oGroup, {258, 4}, 140, "Auswertung in Datei F5");
    sendbtn->activateCallback = [this] { AHANDLEKEY(plat::KEY_F5); };
    plat::PushButton* delbutton = addButton(oGroup, {400, 4}, 100, "Satz löschen F8");
    delbutton->activateCallback = [this] { AHANDLEKEY(plat::KEY_F8); };
    plat::PushButton* escButton = addButton(oGroup, {518, 4}, 100, "beenden  ESC");
    // Posts an Esc instead of calling AHANDLEKEY: windowLoop ends only when it sees KEY_ESC, so a
    // direct call would leave the window open.
    escButton->activateCallback = [escButton] {
        plat::POSTAPPEVENT(plat::KEY_ESC, {}, {}, escButton);
    };

    otex->create();
    oGroup->create();
    for (plat::PushButton* b : {delbutton, insbutton, sendbtn, escButton, oButton}) b->create();

    // The heading takes KNUMM, DATA and DATB from the first record.
    tbl::DBGOTOP();
    const plat::Value knumm = tbl::FIELDGET("KNUMM");
    // The incomplete mark is checked first, so a killed run's table never gets the normal heading,
    // even when its KNUMM is positive.
    if (nLastrec > 0 && evaluationIncomplete()) {
        // A run was killed part-way: its table must not pass for the last evaluation.
        otex->setCaption(incompleteRunHeading(tbl::FIELDGET("DATA").date(),
                                              tbl::FIELDGET("DATB").date(), nLastrec));
    } else if (knumm.isNumber() && knumm.number() > 0) {
        otex->setCaption(
            lastRunHeading(tbl::FIELDGET("DATA").date(), tbl::FIELDGET("DATB").date(), nLastrec));
    }

    // Places the browse in the group box below the row of buttons (y 4, height 22).
    PBROWSE(oGroup, {4, 34}, {614, 350});
    rbrowse->show();
    plat::SETAPPFOCUS(rbrowse);
    // Stores the widget that actually has the focus after the browse asked for it.
    oFocus = plat::SETAPPFOCUS();

    windowLoop();

    rbrowse->destroy();
    oDlg->destroy();
    DELKEY();
    return *this;
}

void DICTEDIT::windowLoop() {
    // EVT_CLOSE is posted again so that an outer loop also sees the close; Esc ends only this
    // loop, and every other event keeps it running.
    loop_.run([](const plat::LoopEvent& e) {
        if (e.nEvent == plat::EVT_CLOSE) {
            plat::POSTAPPEVENT(plat::EVT_CLOSE);
            return plat::LoopNext::End;
        }
        if (e.key == plat::KEY_ESC) {
            DELKEY();
            return plat::LoopNext::End;
        }
        return plat::LoopNext::GoOn;
    });
}

void DICTEDIT::PBROWSE(plat::Window* oParent, plat::Pos aPos, plat::Size aSize) {
    rbrowse = oParent->add<plat::Browse>(aPos, aSize, plat::PresParam{{}, {}, "9.Arial"});
    // The browse moves over the selected area (ART).
    browseSelectedArea(*rbrowse);
    rbrowse->keyboardCallback = [this](int nKey) { AHANDLEKEY(nKey, rbrowse); };
    rbrowse->vScroll = true;
    rbrowse->hScroll = false;
    rbrowse->setCursorMode(plat::BROWSE_CURSOR_ROW);
    rbrowse->create();
    struct Col {
        const char* heading;
        int width;
        const char* field;
    };
    for (const Col& c : {Col{"Warengruppe", 108, "AGRUP"}, Col{"Artikel-Nr.", 108, "ARTNR"},
                         Col{"Artikel-Bezeichnung", 242, "ARTBE"}, Col{"Menge Vk.", 70, "ANZAL"},
                         Col{"letzter Vk.", 70, "DATUM"}, Col{"Umsatz", 100, "PREIS"}}) {
        const std::string field = c.field;
        const tbl::FieldSpec spec = zemartField(field);
        plat::Browse::Column column;
        column.heading = c.heading;
        column.width = c.width;
        // Reads through the alias ART rather than the selected area; when ART is closed the cell
        // gets an empty Value.
        column.data = [field]() -> plat::Value {
            return artOpen() ? tbl::FIELDGET("ART", field) : plat::Value();
        };
        column.format = fieldFormat(spec);
        // Numbers are right-aligned, which is why fieldFormat trims their leading blanks.
        column.rightAligned = spec.type == 'N';
        rbrowse->addColumn(std::move(column));
    }
    rbrowse->refreshAll();
}

void DICTEDIT::AHANDLEKEY(int nKey, plat::Window*) {
    switch (nKey) {
        // Refreshes after NEWOUT because the run in the dialog rewrites the table under the
        // browse.
        case plat::KEY_F2:
            DELKEY();
            NEWOUT();
            plat::SETAPPFOCUS(rbrowse);
            rbrowse->refreshAll();
            break;
        case plat::KEY_F3:
            // The dialog is disabled while printing or exporting, so it takes no input until the
            // action returns.
            oDlg->disable();
            printEvaluation(oDlg.get());
            oDlg->enable();
            plat::SETAPPFOCUS(rbrowse);
            break;
        case plat::KEY_F5:
            oDlg->disable();
            exportEvaluation(scope_, oDlg.get(), false);
            oDlg->enable();
            plat::SETAPPFOCUS(rbrowse);
            break;
        case plat::KEY_F8:
            DELREC();
            plat::SETAPPFOCUS(rbrowse);
            break;
        // QZCLOSE only restores the focus: the window's loop ends on the Esc key by itself.
        case plat::KEY_ESC:
            QZCLOSE();
            break;
        default:
            break;
    }
}

// The browse shows no cursor while the dialog is open; the dialog gets the dialog, browse and
// status line so that its run can write into them.
void DICTEDIT::NEWOUT() {
    plat::SETAPPFOCUS(rbrowse);
    rbrowse->setCursorMode(plat::BROWSE_CURSOR_NONE);
    rbrowse->configure();
    rbrowse->show();
    rbrowse->refreshCurrent();
    NewEvaluationDialog(scope_, EvaluationWindowParts{oDlg.get(), rbrowse, otex}).exec();
    rbrowse->setCursorMode(plat::BROWSE_CURSOR_ROW);
    rbrowse->configure();
    rbrowse->show();
}

void DICTEDIT::printEvaluation(plat::Window* owner) { ARTPRINT(owner); }

void DICTEDIT::exportEvaluation(const EvaluationScope& scope, plat::Window* owner, bool lAuto) {
    ARTOUTPUT(plat::APPDESKTOP(), owner, scope.exportBranch(), lAuto);
}

// nRec is taken before the question. After DBPACK, going back to the same record number lands on
// the record that followed the deleted one, e.g. deleting 5 of 9 lands on the old record 6.
void DICTEDIT::DELREC() {
    const bool open = artOpen() && tbl::USED();
    const std::uint32_t nRec = open ? tbl::RECNO() : 0;
    const int answer =
        plat::CONFIRMBOX(oDlg.get(), kDeleteQuestion, kDeleteTitle, plat::MB_YESNO,
                         plat::MB_ICONEXCLAMATION | plat::MB_SYSTEMMODAL | plat::MB_SETFOREGROUND,
                         plat::MB_DEFBUTTON2);
    if (open) {
        // At the end of the table there is no record to delete.
        if (answer == plat::MBID_YES && !tbl::DBEOF()) {
            tbl::DBDELETE();
            tbl::DBPACK();
        }
        tbl::DBGOTO(nRec);
    }
    rbrowse->refreshAll();
    DELKEY();
    plat::SETAPPFOCUS(rbrowse);
}

void DICTEDIT::QZCLOSE() {
    // oFocus is shared by every DICTEDIT and may point at a window that has been destroyed, hence
    // the alive check.
    if (plat::Window::alive(oFocus) && oFocus->widget()) plat::SETAPPFOCUS(oFocus);
    // No Esc is posted for a loop further out: the window's own loop ends on this key already, and
    // a stray Esc would also close the branch registry that started a branch's evaluation.
}

}  // namespace vok
