// The branch registry FILEDIT over FILPFAD.DBF (work area 10, alias FIP), and its entry FILPFAD.
//
// A modal dialog with a five-column browse in cell mode, one cell edited at a time in an entry
// field (Enter, a double click or "bearbeiten ENTER" opens and commits it; Esc and a column change
// commit it too), F7 inserts a blank record after the current one, F8 deletes after a question,
// F4 picks the data folder (folder column only) and F2 evaluates the current branch in branch
// mode. The registry stays open in area 10 while the evaluation window runs, so the export reads
// the branch's ZEMNUM, FILNAME and OUTPUT from it.
//
// A FILPFAD.DBF that cannot be written opens after a notice for looking and evaluating only:
// editing, inserting, deleting and the folder search are switched off.
//
// An open edit belongs to the record on which it began: moving to another row (a click, F7, F8)
// leaves it open, and its commit writes into that record, wherever the table stands then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "evaluation/evalscope.h"
#include "platform/gui/browse.h"
#include "platform/gui/controls.h"
#include "platform/gui/modalloop.h"
#include "platform/value/value.h"

namespace vok {

class XBPGET;

// Opens the registry (asking to create a missing FILPFAD.DBF) and runs the dialog; returns when
// it has ended. A damaged or held file gives a message and no dialog. REQUIRES: the settings are
// declared; GUI thread.
void FILPFAD();

class FILEDIT {
  public:
    FILEDIT();  // INIT: the dialog, not yet created
    ~FILEDIT();
    FILEDIT(const FILEDIT&) = delete;
    FILEDIT& operator=(const FILEDIT&) = delete;

    // Opens the table, runs the dialog, closes the table.
    FILEDIT& CREATE();
    void PBROWSE(plat::Window* oParent, plat::Pos aPos, plat::Size aSize);
    FILEDIT& DISPFIELD();
    FILEDIT& FILGET(const std::string& cPfad);
    FILEDIT& AUSW();
    FILEDIT& INSREC();
    FILEDIT& DELREC();
    FILEDIT& RECEDIT();

    // Whether a cell edit is open.
    static bool editing() { return lEditing; }

    // Where the branch evaluation is connected: AUSWERTUNG in the program, a recorder in tests.
    static void (*evaluate)(const EvaluationScope& scope);

  private:
    void dialogLoop(plat::ModalLoop& loop);
    void discardEdit();

    std::unique_ptr<plat::Dialog> oDlg;
    plat::Static* oGroup = nullptr;
    long nLastrec = 0;
    plat::Static* otex = nullptr;  // the record line
    plat::Browse* fBrowse = nullptr;
    plat::PushButton* suchbtn = nullptr;
    XBPGET* objsle = nullptr;
    bool ret_ = true;
    bool readOnly_ = false;  // the file cannot be written: looking and evaluating only

    // The cell edit, shared by every opening of the dialog.
    static bool lEditing;
    static int nCol;
    static std::string cField;
    static plat::Value locvar;
    static std::uint32_t nEditRec;  // the record the open edit belongs to
};

}  // namespace vok
