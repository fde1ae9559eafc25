// The evaluation window DICTEDIT over ZEMART, its entry point AUSWERTUNG, and the new-evaluation
// dialog (NEWOUT, ARTEDIT: newout.cpp) that starts the run (ZEMJOB, ABBRUCH: the run's window
// side).
//
// AUSWERTUNG declares the private variables nPfad (data folder, OEM, ending in "\"), lzen (central
// mode) and lfil (branch mode) that every method reads by name, and returns when the window is
// closed. While the window is open the main window (`maindlg`) is disabled.
//
// The window: a status line over a group box with five buttons and a six-column browse of ZEMART
// (work area 15, alias ART). F2 opens the new-evaluation dialog, F3 prints, F5 exports, F8 deletes
// the browse's record after a question, Esc closes; these keys act while the browse has the focus,
// the buttons run the same actions.
//
// The run's arithmetic is vok::ZEMJOB (zemrun.h); the window only shows it: the dialog's phase,
// hint and counter lines, its progress bar, the window's status line and browse. Painting follows
// the run at most every 100 ms, so a long run is not slowed down by its own display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/browse.h"
#include "platform/gui/controls.h"
#include "platform/gui/modalloop.h"

namespace vok {

class XBPGET;
class PROGRESSBAR;

// Opens the evaluation window for cPath (OEM, ending in "\"); returns when it is closed.
void AUSWERTUNG(const std::string& cPath, bool lCentral, bool lBranch);

class DICTEDIT {
  public:
    DICTEDIT();  // INIT: the window itself, not yet its controls
    ~DICTEDIT();
    DICTEDIT(const DICTEDIT&) = delete;
    DICTEDIT& operator=(const DICTEDIT&) = delete;

    // Builds the controls and runs the window's loop; returns when the window is closed.
    DICTEDIT& CREATE();
    void PBROWSE(plat::Window* oParent, plat::Pos aPos, plat::Size aSize);
    // The action of one key code (the browse's keyboard callback and the four action buttons).
    void AHANDLEKEY(int nKey, plat::Window* oSource = nullptr);
    void DELREC();
    // The new-evaluation dialog; returns when it is closed.
    void NEWOUT();
    void ARTEDIT(int nKey, int n);
    // Runs the evaluation over the period and group; the result is the count of journal lines read.
    long ZEMJOB(plat::Date dFrom, plat::Date dTo, const std::string& cArticle,
                const std::string& cGroup);
    void QZCLOSE();
    // The cancel poll: reads what is waiting without waiting and without dispatching it; false
    // (cancel) on Esc or a close request, or when retry is already false.
    bool ABBRUCH(bool lRun = true);

  private:
    // Made first: disables the main window and gives it back, and the focus, after the window.
    plat::ModalLoop loop_;

  public:
    // The controls (instance variables); the dialog's only while it is open.
    std::unique_ptr<plat::Dialog> oDlg;
    plat::Dialog* oAdlg = nullptr;
    plat::Static* oGroup = nullptr;
    long nLastrec = 0;
    plat::Browse* rbrowse = nullptr;
    plat::Static* otex = nullptr;
    plat::PushButton* escButton = nullptr;
    plat::PushButton* oButton = nullptr;
    plat::PushButton* insbutton = nullptr;
    plat::PushButton* sendbtn = nullptr;
    plat::PushButton* delbutton = nullptr;
    plat::Static* msgstat = nullptr;
    bool retry = true;  // the run flag: false after a cancel
    std::vector<XBPGET*> aedits;
    plat::Static* omsg = nullptr;

    // Shared by every DICTEDIT (the module's statics).
    static plat::Window* oFocus;  // focus owner after the window or the dialog was built
    static bool dialogOpen;       // the dialog's loop flag (the static "retry")
    static double nStueck;        // total quantity of the last run
    static double nNetto;         // total net amount of the last run

    // Printing (F3) and the export (F5, and after a completed run: lAuto, which writes the file
    // at once and closes). In branch mode the export carries the branch registry's record.
    static void printEvaluation();
    static void exportEvaluation(bool lBranch, bool lAuto);

  private:
    friend class DialogRunView;
    void windowLoop();
    PROGRESSBAR* oProgress_ = nullptr;  // the dialog's bar while it is open
};

}  // namespace vok
