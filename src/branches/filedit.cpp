/*
 * Runs the branch registry. FILPFAD opens the registry table in its work area, builds the FILEDIT
 * dialog with its buttons, record line and browse, and spins dialogLoop until Esc, the close box
 * or the end button stops it. Keys and buttons dispatch to RECEDIT, INSREC, DELREC, FILGET and
 * AUSW, which work on the registry's area and hand the focus back to the browse. The cell edit
 * lives in static members and is reset by discardEdit before the table closes. Record moves go
 * through moveRecords, so a failed rewrite ends in a German message instead of the runtime error
 * box.
 */
#include "branches/filedit.h"

#include <functional>

#include "branches/fildir.h"
#include "branches/filrules.h"
#include "common/areabrowse.h"
#include "common/delkey.h"
#include "common/dospath.h"
#include "common/helpobject.h"
#include "common/windowvars.h"
#include "common/xbpget.h"
#include "evaluation/dictedit.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/gui/msgbox.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "settings/settings.h"

namespace vok {

namespace tbl = plat::table;
using namespace branches;

bool FILEDIT::lEditing = false;
int FILEDIT::nCol = 0;
std::string FILEDIT::cField;
// locvar is static so that the capture-free data link of the entry field in RECEDIT can read and
// write it.
plat::Value FILEDIT::locvar;
std::uint32_t FILEDIT::nEditRec = 0;
void (*FILEDIT::evaluate)(const EvaluationScope&) = &AUSWERTUNG;

namespace {

// Used for every warning box: exclamation icon, system-modal, brought to the foreground.
constexpr int kStyle = plat::MB_ICONEXCLAMATION | plat::MB_SYSTEMMODAL | plat::MB_SETFOREGROUND;

using windowvars::mainDialog;

// True only when the alias is found and its area has a table open. Every helper below checks this
// before touching FIP.
bool registryOpen() {
    tbl::WorkArea* fip = tbl::workspace().find(kRegistryAlias);
    return fip && fip->used();
}

// Empty for a closed registry or a non-text field. The text keeps its padding, so callers trim it
// themselves.
std::string registryText(const char* field) {
    if (!registryOpen()) return {};
    const plat::Value v = tbl::FIELDGET(kRegistryAlias, field);
    return v.isText() ? v.text() : std::string();
}

// The width of a field of the open registry: the folder picker hands over no longer folder.
std::size_t registryFieldWidth(std::string_view field) {
    // 0 when the registry is closed or the field is unknown (fieldIndex gives a negative index for
    // an unknown name).
    if (!registryOpen()) return 0;
    const auto& table = tbl::workspace().find(kRegistryAlias)->table();
    const int i = table.fieldIndex(field);
    return i < 0 ? 0 : static_cast<std::size_t>(table.fields()[i].width);
}

bool folderThere(std::string_view folder) { return !folder.empty() && plat::folderExists(folder); }

// The registry's file as the program names it, for the table engine and the messages.
std::string registryFile() {
    // registryPath trims the program folder, so a setting with trailing blanks still gives one
    // file name.
    return registryPath(settings::get(settings::Text::ProgramFolder)) + ".DBF";
}

// Throws what the table engine reports instead of asking, so the registry can name its file.
plat::ErrorAction rethrow(const plat::ErrorInfo& info) { throw plat::RuntimeError(info); }

// Opens FILPFAD.DBF in area 10; false (after telling the user why) when there is no registry.
// A file that cannot be written opens for looking only (readOnly), after a notice.
bool openRegistry(bool& readOnly) {
    const std::string file = registryFile();
    try {
        plat::ScopedErrorHandler handler(rethrow);
        // The program's file name is turned into a host path, which the link checks, DBCREATE and
        // DBUSEAREA all use.
        const std::filesystem::path host = hostFile(file, "DBUSEAREA");
        std::error_code ec;
        // is_symlink looks at the link itself while exists follows it, so together they find a
        // link whose target is gone. The error codes keep both checks from throwing.
        if (std::filesystem::is_symlink(host, ec) && !std::filesystem::exists(host, ec)) {
            // Shared with other working folders through the link: a local registry made here
            // would part from theirs without a word.
            plat::CONFIRMBOX(
                nullptr,
                unusableText(file, danglingLinkReason(std::filesystem::read_symlink(host, ec))),
                kUnusableTitle, plat::MB_OK, kStyle);
            return false;
        }
        if (!std::filesystem::exists(host)) {
            // A new shop starts its registry here; the rest of the program does not need it.
            if (plat::CONFIRMBOX(nullptr, createQuestion(file), kCreateTitle, plat::MB_YESNO,
                                 plat::MB_ICONQUESTION, plat::MB_DEFBUTTON1) != plat::MBID_YES)
                return false;
            // A new file gets registryStructure's five text fields, so the field check below
            // passes for it.
            tbl::DBCREATE(host, registryStructure());
        }
        tbl::DBSELECTAREA(kRegistryArea);
        // The file is opened exclusive. A holder elsewhere makes DBUSEAREA fail or sets NETERR,
        // and the dialog then does not open.
        if (!tbl::DBUSEAREA(host, kRegistryAlias, tbl::OpenMode::Exclusive) || tbl::NETERR()) {
            plat::CONFIRMBOX(nullptr,
                             unusableText(file,
                                          "Die Datei wird von einem anderen Programm "
                                          "benutzt. Bitte später noch einmal versuchen."),
                             kUnusableTitle, plat::MB_OK, kStyle);
            return false;
        }
        // The cell edit writes the field with the column's number: five text fields needed.
        const auto& fields = tbl::currentArea().table().fields();
        // Example: a file with four fields fails at once. One with six fields whose first five are
        // of type C passes, and the sixth is left as it is.
        bool usable = fields.size() >= registryColumns().size();
        for (std::size_t n = 0; usable && n < registryColumns().size(); ++n)
            usable = fields[n].type == 'C';
        if (!usable) {
            tbl::DBCLOSEAREA();
            plat::CONFIRMBOX(nullptr,
                             unusableText(file,
                                          "Die ersten fünf Felder müssen Textfelder sein "
                                          "(FILNR, FILNAME, ZEMNUM, FILPFAD, OUTPUT)."),
                             kUnusableTitle, plat::MB_OK, kStyle);
            return false;
        }
        // readOnly is set only on this path. A read-only table is not given a blank record, and
        // CREATE disables its editing buttons.
        readOnly = !tbl::currentArea().table().writable();
        if (readOnly) {
            plat::CONFIRMBOX(nullptr, readOnlyText(file), kUnusableTitle, plat::MB_OK,
                             plat::MB_ICONINFORMATION);
        } else {
            // A writable empty table gets one blank record, so the browse has a row to edit.
            ensureRecord();
        }
        return true;
    } catch (const plat::RuntimeError& e) {
        // The failure may come after DBUSEAREA opened the area (for example from ensureRecord), so
        // the area is closed before the box.
        tbl::DBSELECTAREA(kRegistryArea);
        if (tbl::USED()) tbl::DBCLOSEAREA();
        plat::CONFIRMBOX(nullptr, unusableText(file, e.info().description), kUnusableTitle,
                         plat::MB_OK, kStyle);
        return false;
    }
}

// Runs a record move of the registry. One that cannot be written (a full disk) leaves the table
// as it was; the user is told so in German instead of getting the runtime error box.
bool moveRecords(plat::Window* owner, const char* done, const std::function<void()>& move) {
    // The caller uses the result to decide whether the open edit's record number must shift.
    try {
        plat::ScopedErrorHandler handler(rethrow);
        move();
        return true;
    } catch (const plat::RuntimeError& e) {
        plat::CONFIRMBOX(owner, changeFailedText(done, e.info(), registryFile()), kUnusableTitle,
                         plat::MB_OK, kStyle);
        return false;
    }
}

// All buttons sit in one row, 4 pixels down inside the group box and 22 pixels high. They are not
// created here, so the caller can set their callbacks first.
plat::PushButton* addButton(plat::Window* parent, int x, int width, const char* caption,
                            const char* font) {
    auto* b = parent->add<plat::PushButton>(plat::Pos{x, 4}, plat::Size{width, 22},
                                            plat::PresParam{{}, {}, font});
    b->caption = caption;
    return b;
}

}  // namespace

// CREATE runs the whole dialog before the statement ends, and the temporary's destructor then
// frees the dialog object.
void FILPFAD() {
    plat::CallScope call("FILPFAD");
    FILEDIT().CREATE();
}

// Placed 3 pixels right of and below the main window's position. Nothing is created until CREATE.
FILEDIT::FILEDIT() {
    const plat::Pos pos = windowvars::mainPos();
    plat::Window* desktop = plat::APPDESKTOP();
    oDlg = std::make_unique<plat::Dialog>(desktop, desktop ? desktop->owner() : nullptr,
                                          plat::Pos{pos.x + 3, pos.y + 3}, plat::Size{634, 454});
    oDlg->taskList = true;
    oDlg->icon = 110;
    oDlg->maxButton = false;
    oDlg->minButton = false;
    oDlg->title = " Filial-Verzeichnisse und Einstellungen:";
}

FILEDIT::~FILEDIT() = default;

FILEDIT& FILEDIT::CREATE() {
    plat::CallScope call("FILEDIT:CREATE");
    // ret_ and objsle are reset, so a second CREATE on the same object starts with the loop
    // running and no entry field.
    ret_ = true;
    objsle = nullptr;
    // openRegistry has already told the user why, so no dialog is built and no table is left open.
    if (!openRegistry(readOnly_)) {
        DELKEY();
        return *this;
    }
    nLastrec = static_cast<long>(tbl::LASTREC());
    tbl::DBGOTOP();

    plat::ModalLoop loop(mainDialog());
    oDlg->create();
    oDlg->setFontCompoundName("9.Arial");
    oDlg->setModalState(plat::MODAL_APPLICATION);
    oDlg->setHelpLink(helpLabel(kHelpBranches));
    // The close box only clears ret_, which dialogLoop checks on each event.
    oDlg->closeCallback = [this] { ret_ = false; };

    plat::Window* area = oDlg->drawingArea();
    auto* modeLine =
        area->add<plat::Static>(plat::Pos{4, 400}, plat::Size{620, 18},
                                plat::PresParam{plat::COLOR_DARKRED, {}, "10.Arial Fett"});
    modeLine->options = plat::TEXT_CENTER;
    // The line's text depends on the Central flag of the settings.
    modeLine->caption = settings::get(settings::Flag::Central)
                            ? "Zentral-Filial-Funktion ist aktiv "
                            : "Achtung!    Zentral-Filial-Funktion nicht aktiviert ";
    modeLine->create();

    oGroup = area->add<plat::Static>(plat::Pos{3, 3}, plat::Size{622, 400});
    oGroup->type = plat::STATIC_GROUPBOX;
    oGroup->create();

    plat::PushButton* oButton = addButton(oGroup, 4, 116, "bearbeiten ENTER", "9.Arial");
    oButton->activateCallback = [this] { RECEDIT(); };
    plat::PushButton* auswbtn = addButton(oGroup, 122, 96, "Auswertung F2", "");
    auswbtn->activateCallback = [this] {
        AUSW();
        plat::SETAPPFOCUS(fBrowse);
    };
    suchbtn = addButton(oGroup, 220, 108, "Ordner suchen F4", "9.Arial");
    // The picker starts from the current record's folder field, trimmed. registryText gives ""
    // when the registry is closed.
    suchbtn->activateCallback = [this] { FILGET(plat::RTRIM(registryText(kFieldFolder))); };
    plat::PushButton* insbutton = addButton(oGroup, 330, 98, "Satz einfügen F7", "9.Arial");
    insbutton->activateCallback = [this] { INSREC(); };
    plat::PushButton* delbutton = addButton(oGroup, 430, 94, "Satz löschen F8", "9.Arial");
    delbutton->activateCallback = [this] { DELREC(); };
    plat::PushButton* escButton = addButton(oGroup, 526, 92, "beenden  ESC", "9.Arial");
    escButton->activateCallback = [this] { ret_ = false; };
    for (plat::PushButton* b : {oButton, auswbtn, suchbtn, insbutton, delbutton, escButton})
        b->create();
    // On a read-only registry only "Auswertung F2" and "beenden ESC" stay usable. DISPFIELD also
    // keeps the search button disabled then.
    if (readOnly_)
        for (plat::PushButton* b : {oButton, suchbtn, insbutton, delbutton}) b->disable();

    otex = oGroup->add<plat::Static>(plat::Pos{8, 35}, plat::Size{245, 23});
    otex->options = plat::TEXT_VCENTER;
    otex->create();

    PBROWSE(oGroup, {4, 74}, {614, 315});
    oDlg->show();
    fBrowse->show();
    plat::SETAPPFOCUS(fBrowse);

    dialogLoop(loop);

    // An edit still open when the loop ends is dropped without writing. The registry's area is
    // then selected again before it is closed, as other code may have changed the selected area.
    discardEdit();
    fBrowse->destroy();
    oDlg->destroy();
    tbl::DBSELECTAREA(kRegistryArea);
    tbl::DBCLOSEAREA();
    DELKEY();
    return *this;
}

void FILEDIT::dialogLoop(plat::ModalLoop& loop) {
    loop.run([this](const plat::LoopEvent& e) {
        if (e.nEvent == plat::EVT_CLOSE) {
            // Not ours (the program is being closed): the caller's loop must see it too.
            if (e.target != oDlg.get()) plat::POSTAPPEVENT(plat::EVT_CLOSE, e.mp1, e.mp2, e.target);
            return plat::LoopNext::End;
        }
        // A cleared ret_ (end button, close callback) ends the loop on the next event.
        if (!ret_) return plat::LoopNext::End;
        // Another part of the program may post 27 itself: it counts as Esc.
        if (e.key == plat::KEY_ESC) {
            // Esc closes the dialog only when no edit is open. With an edit open it commits it
            // through RECEDIT, and the loop goes on.
            if (!lEditing) return plat::LoopNext::End;
            RECEDIT();
        }
        // RECEDIT toggles: it opens an edit when none is open and commits the open one otherwise,
        // so Enter does both.
        if (e.key == plat::KEY_ENTER || e.nEvent == plat::EVT_LBUTTON_DBLCLICK) RECEDIT();
        if (e.key == plat::KEY_F8) DELREC();
        if (e.key == plat::KEY_F7) INSREC();
        // F4 acts only in the folder column, matching the enabling of the search button in
        // DISPFIELD.
        if (e.key == plat::KEY_F4 && fBrowse->colPos() == kFolderColumn)
            FILGET(plat::RTRIM(registryText(kFieldFolder)));
        if (e.key == plat::KEY_F2) AUSW();
        // Moving to another column commits the open edit. Example: an edit begun in column 2, then
        // arrow right to column 3, writes the column-2 field of nEditRec. A row change alone keeps
        // the edit open.
        if (lEditing && fBrowse->colPos() != nCol) RECEDIT();
        return plat::LoopNext::GoOn;
    });
}

void FILEDIT::PBROWSE(plat::Window* oParent, plat::Pos aPos, plat::Size aSize) {
    fBrowse = oParent->add<plat::Browse>(aPos, aSize, plat::PresParam{{}, {}, "9.Arial"});
    // The browse moves over the selected area, which is the registry's while the dialog runs.
    browseSelectedArea(*fBrowse);
    fBrowse->stableBlock = [this] { DISPFIELD(); };
    fBrowse->vScroll = true;
    fBrowse->hScroll = false;
    fBrowse->dataFG = plat::COLOR_BLACK;
    fBrowse->dataBG = plat::COLOR_WHITE;
    fBrowse->setCursorMode(plat::BROWSE_CURSOR_CELL);
    fBrowse->create();
    int n = 0;
    for (const RegistryColumn& c : registryColumns()) {
        // field is 1-based and captured by value, so column n shows field n. This is why
        // openRegistry requires the first five fields to be text.
        const int field = ++n;
        fBrowse->addColumn(
            c.heading, c.width,
            [field]() -> plat::Value {
                // Reads the FIP area directly rather than the selected one, and gives a nil Value
                // when the registry is closed.
                return registryOpen() ? tbl::workspace().find(kRegistryAlias)->fieldGet(field)
                                      : plat::Value();
            },
            // Without the field's padding, which would end every cell in an ellipsis.
            [](const plat::Value& v) {
                return v.isText() ? plat::oemToUtf8(plat::RTRIM(v.text())) : std::string();
            });
    }
    // Column 1 is current at the start. The stable block runs DISPFIELD as the cursor settles.
    fBrowse->setColPos(1);
    fBrowse->refreshAll();
}

FILEDIT& FILEDIT::DISPFIELD() {
    // Does nothing until both the browse and the record line exist.
    if (!fBrowse || !otex) return *this;
    const int col = fBrowse->colPos();
    const auto& columns = registryColumns();
    // Columns are 1-based, and a column out of range shows an empty caption. Example: colPos 4
    // gives columns[3], "Pfad VOK-Daten".
    const char* caption =
        col >= 1 && col <= static_cast<int>(columns.size()) ? columns[col - 1].caption : "";
    // Record 0 when the registry is closed.
    const std::uint32_t recno = registryOpen() ? tbl::workspace().find(kRegistryAlias)->recno() : 0;
    otex->setCaption(recordLine(recno, caption));
    if (suchbtn) {
        // The search button follows the cursor: it is enabled only in the folder column of a
        // writable registry.
        if (col == kFolderColumn && !readOnly_)
            suchbtn->enable();
        else
            suchbtn->disable();
    }
    return *this;
}

FILEDIT& FILEDIT::RECEDIT() {
    // Opening does nothing on a closed or read-only registry or at end of file. Before the entry
    // field is made, the column, its field name, the cell value and the record number are kept in
    // the statics.
    if (!lEditing) {
        if (!registryOpen() || readOnly_) return *this;
        tbl::WorkArea* fip = tbl::workspace().find(kRegistryAlias);
        if (fip->eof()) return *this;
        nCol = fBrowse->colPos();
        cField = fip->fieldName(nCol);
        locvar = fBrowse->getData();
        nEditRec = fip->recno();
        lEditing = true;
        // len is the length of the cell value's text as getData gives it. It sets the entry
        // field's buffer and, through editWidth, its width: 4 characters give 48 pixels, 30 give
        // 260.
        const std::size_t len = locvar.isText() ? locvar.text().size() : 0;
        objsle =
            oDlg->drawingArea()->add<XBPGET>(plat::Pos{205, 40}, plat::Size{editWidth(len), 20});
        // Given a non-nil value, the link stores it in locvar first and then returns locvar, so a
        // nil argument is a plain read.
        objsle->dataLink = [](const plat::Value& v) {
            if (!v.isNil()) locvar = v;
            return locvar;
        };
        objsle->bufferLength = static_cast<int>(len);
        objsle->Picture = "@!";
        objsle->create();
        objsle->SETDATA();
        plat::SETAPPFOCUS(objsle);
        DELKEY();
        return *this;
    }
    // Closing takes the entry field's data into locvar before the field is destroyed.
    lEditing = false;
    if (objsle) locvar = objsle->GETDATA();
    if (registryOpen()) {
        // The value belongs to the record the edit began on, wherever the table stands now.
        tbl::WorkArea* fip = tbl::workspace().find(kRegistryAlias);
        const std::uint32_t here = fip->recno();
        // A record number set to 0 by DELREC, or one past lastRec, is skipped and the value is
        // dropped. Example: an edit begun on record 3 while the table stands on 7 goes to 3,
        // writes, commits and returns to 7.
        if (nEditRec >= 1 && nEditRec <= fip->lastRec()) {
            fip->goTo(nEditRec);
            fip->fieldPut(cField, locvar);
            fip->commit();
        }
        fip->goTo(here);
    }
    if (objsle) {
        objsle->destroy();
        objsle = nullptr;
    }
    fBrowse->refreshAll();
    plat::SETAPPFOCUS(fBrowse);
    return *this;
}

// Drops the entry field and resets every static without writing, so the next opening of the dialog
// starts with no edit.
void FILEDIT::discardEdit() {
    if (objsle) {
        objsle->destroy();
        objsle = nullptr;
    }
    lEditing = false;
    nCol = 0;
    cField.clear();
    locvar = plat::Value();
    nEditRec = 0;
}

FILEDIT& FILEDIT::INSREC() {
    DELKEY();
    tbl::DBSELECTAREA(kRegistryArea);
    // Nothing is inserted on a closed or read-only registry, but the browse is still refreshed.
    if (tbl::USED() && !readOnly_) {
        // An open edit follows its record when the records behind the insert move back.
        const std::uint32_t rcnr = tbl::RECNO();
        if (moveRecords(oDlg.get(), "eingefügt", [] { insertBlankAfter(); }) && lEditing &&
            nEditRec > rcnr)
            ++nEditRec;
    }
    fBrowse->refreshAll();
    plat::SETAPPFOCUS(fBrowse);
    return *this;
}

FILEDIT& FILEDIT::DELREC() {
    tbl::DBSELECTAREA(kRegistryArea);
    if (!tbl::USED() || readOnly_) return *this;
    const std::uint32_t recno = tbl::RECNO();
    // The question names the current record's trimmed name, with No as the default button.
    const int answer = plat::CONFIRMBOX(oDlg.get(), deleteQuestion(registryText(kFieldName)),
                                        kDeleteTitle, plat::MB_YESNO, kStyle, plat::MB_DEFBUTTON2);
    tbl::DBSELECTAREA(kRegistryArea);
    // Nothing is deleted when the answer is No or the table is at end of file.
    if (answer == plat::MBID_YES && !tbl::DBEOF() &&
        moveRecords(oDlg.get(), "gelöscht", [] { deleteCurrent(); })) {
        // The open edit's record is gone, or moved one up.
        if (lEditing && nEditRec == recno) nEditRec = 0;
        if (lEditing && nEditRec > recno) --nEditRec;
    }
    // Goes back to the old record number, which after a delete holds the next record. This also
    // covers a No or a failed move.
    tbl::DBGOTO(recno);
    fBrowse->refreshAll();
    DELKEY();
    plat::SETAPPFOCUS(fBrowse);
    return *this;
}

FILEDIT& FILEDIT::FILGET(const std::string& cPfad) {
    if (readOnly_) return *this;
    // The registry dialog is disabled while the picker runs and enabled again afterwards, as
    // FILDIR expects of its caller.
    oDlg->disable();
    // Example: a cPfad of C:\VOK\FIL1 starts at C:\VOK if that exists, else at the trimmed
    // data-folder setting.
    const std::string start =
        pickerStart(cPfad, settings::get(settings::Text::DataFolder), folderThere);
    // The width of the folder field keeps the picker from returning a folder the field could not
    // hold whole. It is 0 when the registry is closed.
    const std::string chosen = FILDIR(start, "", registryFieldWidth(kFieldFolder));
    tbl::DBSELECTAREA(kRegistryArea);
    // A cancel (empty result), a closed registry or end of file leaves the field unchanged.
    // Otherwise only the current row is refreshed.
    if (!chosen.empty() && tbl::USED() && !tbl::DBEOF()) {
        tbl::FIELDPUT(kFieldFolder, plat::Value(chosen));
        tbl::DBCOMMIT();
        fBrowse->refreshCurrent();
    }
    DELKEY();
    oDlg->enable();
    plat::SETAPPFOCUS(fBrowse);
    return *this;
}

FILEDIT& FILEDIT::AUSW() {
    // The current record's folder, trimmed. A missing or empty folder gives a message instead of
    // an evaluation.
    const std::string folder = plat::RTRIM(registryText(kFieldFolder));
    if (folderThere(folder)) {
        // An application-modal registry would keep all input from the evaluation window.
        oDlg->setModalState(plat::MODAL_NONE);
        oDlg->disable();
        // A branch is evaluated with the store table MLAGER and exported as the branch.
        evaluate(
            EvaluationScope{folder + "\\", false,
                            ExportBranch{registryText(kFieldZemNumber), registryText(kFieldName),
                                         registryText(kFieldOutput)}});
        oDlg->enable();
        oDlg->setModalState(plat::MODAL_APPLICATION);
    } else {
        plat::CONFIRMBOX(oDlg.get(), missingFolderText(folder), "Fehler", plat::MB_OK, kStyle);
    }
    // Area 10 is selected again, since the evaluation may have left another area selected. Then
    // the browse is shown and refreshed.
    tbl::DBSELECTAREA(kRegistryArea);
    fBrowse->show();
    fBrowse->refreshAll();
    plat::SETAPPFOCUS(fBrowse);
    return *this;
}

}  // namespace vok
