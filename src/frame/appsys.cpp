#include "frame/appsys.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/delkey.h"
#include "common/windowvars.h"
#include "data/dbfiles.h"
#include "frame/instance.h"
#include "frame/mainwindow.h"
#include "frame/menu.h"
#include "platform/error/callchain.h"
#include "platform/gui/application.h"
#include "platform/gui/errorbox.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/gui/msgbox.h"
#include "platform/gui/window.h"
#include "platform/memvar/memvar.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "settings/intake.h"
#include "settings/memvars.h"
#include "settings/settings.h"

namespace vok {
namespace {

InstanceMarker gMarker;
plat::MenuBar* gMenuBar = nullptr;

// The exit procedure, and APPQUIT's last duty to the tables.
void closeAllTables() {
    plat::table::DBCOMMITALL();
    plat::table::DBCLOSEALL();
    plat::table::DBSELECTAREA(1);
}

// The working folder as the user finds it, for the message that it cannot be written.
std::string workingFolder() {
    char buf[4096];
    const char* cwd = ::getcwd(buf, sizeof buf);
    return cwd ? std::string(cwd) : std::string();
}

}  // namespace

std::string folderNotWritableText(std::string_view folder) {
    std::string text = "Im Arbeitsordner";
    if (!folder.empty()) text += "  [ " + std::string(folder) + " ]";
    return text +
           "\nkann VOK->ZEM keine Dateien anlegen: er ist schreibgeschützt oder nicht mehr "
           "vorhanden.\n\nVOK->ZEM wird beendet.";
}

[[noreturn]] void startProgram() {
    plat::CallScope scope("MAIN");
    plat::installErrorBox();
    plat::addExitProcedure(closeAllTables);
    DBESYS();
    APPSYS();
    MAIN();
}

void DBESYS() {
    plat::CallScope scope("DBESYS");
    // DBFDBE and NTXDBE are built in and DBFNTX is the only engine, so there is nothing to load
    // and none of the load failures can occur. The engine places its locks as lock mode 1 with
    // lock offset 1 (platform/table/lock.h), which is what the back office expects.
}

void APPSYS() {
    plat::CallScope scope("APPSYS");
    // Run-time options: four-digit years, two decimals and no fixed decimals are how the runtime
    // formats anyway; the other options have no counterpart here.

    // The program folder setting must name this folder whole; cut, it would put the branch
    // registry and the local index files into another folder. Nothing is written here then.
    if (const std::string why = programFolderRefusal(); !why.empty()) {
        plat::CONFIRMBOX(nullptr, why, kFolderRefusedTitle, plat::MB_OK,
                         plat::MB_ICONHAND | plat::MB_SETFOREGROUND);
        plat::endProgram(1);
    }

    // Single-instance guard.
    switch (gMarker.acquire()) {
        case InstanceMarker::Result::Held:
            break;
        case InstanceMarker::Result::Taken:
            plat::CONFIRMBOX(nullptr, kAlreadyRunning, "VOK Info:", plat::MB_OK,
                             plat::MB_ICONINFORMATION | plat::MB_SETFOREGROUND);
            plat::endProgram(0);
        case InstanceMarker::Result::NotWritable:
            plat::CONFIRMBOX(nullptr, folderNotWritableText(workingFolder()),
                             "VOK Info:", plat::MB_OK,
                             plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND);
            plat::endProgram(0);
    }
    // Every regular end removes the marker, also one that does not pass through APPQUIT (the
    // file-error dialog ends the program through the platform).
    static const bool releaseAtExit = [] {
        plat::addExitProcedure([] { gMarker.release(); });
        return true;
    }();
    (void)releaseAtExit;

    windowvars::declare();
    plat::declarePublic("_version", kProgramVersion);

    try {
        MEMVARS();
    } catch (const plat::RuntimeError&) {
        // Reported by the error box; the defaults stand in for what could not be read.
    }

    plat::Dialog* dlg = buildMainWindow();
    MENUCREATE(APPMENU());
    // F1 on a help label says so when the help cannot be shown, as the Hilfe menu does.
    plat::setHelpFailedHandler(HERROR);
    plat::SETAPPWINDOW(dlg);
    plat::SETAPPFOCUS(dlg);
}

[[noreturn]] void MAIN() {
    plat::CallScope scope("MAIN");
    if (auto* msg2 = windowvars::panel(windowvars::Panel::Message2)) {
        msg2->setCaption(
            std::string("    Programm zur Warengruppen-Auswertung         Daten-Output Email:  ") +
            std::string(kIntakeAddress));
    }
    try {
        DBFILES(false, plat::ALLTRIM(settings::get(settings::Text::DataFolder)) + "\\",
                settings::get(settings::Flag::Central));
    } catch (const plat::RuntimeError&) {
        // Reported by the error box; the program goes on without the evaluation table.
    }
    plat::ModalLoop loop;
    loop.run([](const plat::LoopEvent& e) {
        if (e.nEvent == plat::EVT_KEYBOARD) {
            DISPATCH1(e.mp1.isNumber() ? e.key : 0);
            DELKEY();
        }
        return plat::LoopNext::GoOn;
    });
    // The rule never ends the loop: the program ends through APPQUIT.
    std::abort();
}

void DISPATCH1(int nKey) {
    if (nKey == plat::KEY_ESC) APPQUIT();
}

void APPQUIT(std::optional<bool> lNoAsk) {
    plat::CallScope scope("APPQUIT");
    if (!lNoAsk) {
        const int answer =
            plat::CONFIRMBOX(nullptr, kQuitQuestion, "Programm Ende:", plat::MB_YESNO,
                             plat::MB_ICONQUESTION | plat::MB_SETFOREGROUND, plat::MB_DEFBUTTON2);
        if (answer != plat::MBID_YES) return;
    }
    closeAllTables();
    plat::endProgram(0);  // its exit procedures remove the marker
}

plat::MenuBar* APPMENU(plat::MenuBar* oMenuBar) {
    if (oMenuBar) gMenuBar = oMenuBar;
    return gMenuBar;
}

}  // namespace vok
