// The evaluation window DICTEDIT over ZEMART and its entry point AUSWERTUNG. F2 opens the
// new-evaluation dialog (NewEvaluationDialog, newevaluationdialog.h), which starts the run.
//
// AUSWERTUNG opens the window for one evaluation scope (data folder, central mode, branch; see
// evalscope.h), which the window hands to its dialog, the run's table opening and the export, and
// returns when the window is closed. While the window is open the main window (`maindlg`) is
// disabled.
//
// The window: a status line over a group box with five buttons and a six-column browse of ZEMART
// (work area 15, alias ART). F2 opens the new-evaluation dialog, F3 prints, F5 exports, F8 deletes
// the browse's record after a question, Esc closes; these keys act while the browse has the focus,
// the buttons run the same actions.
//
// A run writes into the window's status line and browse through the dialog.
#pragma once

#include <memory>
#include <string>

#include "evaluation/evalscope.h"
#include "platform/gui/browse.h"
#include "platform/gui/controls.h"
#include "platform/gui/modalloop.h"

namespace vok {

// Opens the evaluation window for the scope; returns when it is closed.
void AUSWERTUNG(const EvaluationScope& scope);

class DICTEDIT {
  public:
    explicit DICTEDIT(EvaluationScope scope);  // INIT: the window itself, not yet its controls
    ~DICTEDIT();
    DICTEDIT(const DICTEDIT&) = delete;
    DICTEDIT& operator=(const DICTEDIT&) = delete;

    // Builds the controls and runs the window's loop; returns when the window is closed.
    DICTEDIT& CREATE();
    void PBROWSE(plat::Window* oParent, plat::Pos aPos, plat::Size aSize);
    // The action of one key code (the browse's keyboard callback and the four action buttons).
    void AHANDLEKEY(int nKey, plat::Window* oSource = nullptr);
    void DELREC();
    // The new-evaluation dialog, the browse without its cursor meanwhile; returns when it is
    // closed.
    void NEWOUT();
    void QZCLOSE();

    // Shared by every DICTEDIT (the module's static): the focus owner after the window or the
    // new-evaluation dialog was built.
    static plat::Window* oFocus;

    // Printing (F3) and the export (F5, and after a completed run: lAuto, which writes the file
    // at once and closes), each asked for by owner, whose boxes and dialogs stay above it. The
    // export carries the scope's branch.
    static void printEvaluation(plat::Window* owner);
    static void exportEvaluation(const EvaluationScope& scope, plat::Window* owner, bool lAuto);

  private:
    void windowLoop();

    const EvaluationScope scope_;
    // Made first: disables the main window and gives it back, and the focus, after the window.
    plat::ModalLoop loop_;
    // The controls.
    std::unique_ptr<plat::Dialog> oDlg;
    plat::Static* oGroup = nullptr;
    long nLastrec = 0;
    plat::Browse* rbrowse = nullptr;
    plat::Static* otex = nullptr;  // the status line
};

}  // namespace vok
