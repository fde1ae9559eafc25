#include "frame/appsys.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/delkey.h"
#include "common/windowvars.h"
#include "data/dbfiles.h"
#include "export/exportfile.h"
#include "frame/instance.h"
#include "frame/mainwindow.h"
#include "frame/menu.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/file/file.h"
#include "platform/fs/fs.h"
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

// Saves that a kill or a power cut stopped leave their temporary files behind: those of processes
// that are gone go from the folders the program writes (the working, data and export folder).
void removeDeadTemporaries() {
    plat::file::removeStaleTempsIn(".");
    const std::string data = plat::ALLTRIM(settings::get(settings::Text::DataFolder));
    const std::string out = exportTarget(settings::get(settings::Text::ExportFolder),
                                         settings::get(settings::Text::ExportFile))
                                .folder;
    for (const std::string& folder : {data, out})
        if (const std::optional<std::string> host = plat::resolvePath(folder))
            plat::file::removeStaleTempsIn(*host);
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

namespace {

// The marker's path as the head of a message box, which wraps only at blanks.
std::string markerHead(std::string_view marker) {
    return "Die Datei\n" + plat::wrapUtf8(marker, 48, '/') + "\n";
}

std::string askToRemove(std::string_view owner) {
    return "Bitte den Benutzer " + std::string(owner) +
           " oder den Administrator,\ndie Datei zu löschen, und VOK->ZEM dann neu starten."
           "\n\nVOK->ZEM wird beendet.";
}

}  // namespace

std::string markerStrandedText(std::string_view marker, std::string_view owner) {
    return markerHead(marker) + "ist von einem Lauf des Benutzers " + std::string(owner) +
           " übrig,\nder nicht regulär beendet wurde: kein VOK->ZEM hält sie mehr.\n"
           "VOK->ZEM darf sie in diesem Ordner aber weder\nüberschreiben noch löschen.\n\n" +
           askToRemove(owner);
}

std::string markerUncheckedText(std::string_view marker, std::string_view owner) {
    return markerHead(marker) + "gehört dem Benutzer " + std::string(owner) +
           ". VOK->ZEM darf sie weder lesen\nnoch überschreiben und kann daher nicht prüfen,\n"
           "ob dort noch ein VOK->ZEM läuft.\n\nLäuft dort keines mehr: " +
           askToRemove(owner);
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
    const InstanceMarker::Result result = gMarker.acquire();
    switch (result) {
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
        case InstanceMarker::Result::Stranded:
        case InstanceMarker::Result::Unchecked: {
            const std::string marker = workingFolder() + "/" + kMarkerFile;
            plat::CONFIRMBOX(nullptr,
                             result == InstanceMarker::Result::Stranded
                                 ? markerStrandedText(marker, gMarker.owner())
                                 : markerUncheckedText(marker, gMarker.owner()),
                             "VOK Info:", plat::MB_OK,
                             plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND);
            plat::endProgram(0);
        }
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
    removeDeadTemporaries();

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
