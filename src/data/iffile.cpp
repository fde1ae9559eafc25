/*
 * Runs the file-error dialog when a path is missing. IFFILE first tests whether the path exists;
 * when that fails, it builds a fixed dialog with red message lines, a disabled folder entry bound
 * to the DataFolder setting and two buttons, then runs a modal loop. PFADEDIT unlocks the entry.
 * Enter with an existing folder stores it and writes the settings; once the dialog is gone,
 * DBFILES reopens the evaluation table.
 */
#include "data/iffile.h"

#include <memory>
#include <string>

#include "common/centerpos.h"
#include "common/delkey.h"
#include "common/helpobject.h"
#include "common/xbpget.h"
#include "data/dbfiles.h"
#include "data/fixeddialog.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/fs/fs.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/memvars.h"
#include "settings/settings.h"

namespace vok {

namespace {

bool exists(std::string_view path, bool lDir) {
    if (!lDir) return plat::fileExists(path);
    std::string folder(path);
    // The trailing backslash is dropped before the folder test; a one-character path keeps it.
    if (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    return plat::folderExists(folder);
}

plat::Static* addText(plat::Window* area, plat::Pos pos, plat::Size size, int options,
                      const std::string& caption, bool coloured) {
    plat::PresParam pp;
    if (coloured) {
        pp.fgColor = plat::COLOR_WHITE;
        pp.bgColor = plat::COLOR_DARKRED;
    }
    auto* s = area->add<plat::Static>(pos, size, pp);
    s->options = options;
    s->caption = caption;
    s->create();
    return s;
}

}  // namespace

void PFADEDIT(XBPGET* osle, plat::Static* okbtn) {
    okbtn->setCaption("OK ENTER");
    osle->enable();
    plat::SETAPPFOCUS(osle);
}

bool IFFILE(std::string_view cFile, bool lDir) {
    plat::CallScope call("IFFILE");
    // Up to five tests; the first that finds the path returns true without any dialog.
    for (int i = 0; i < 5; ++i) {
        if (exists(cFile, lDir)) return true;
    }

    plat::ModalLoop loop;
    auto dlg = fixedDialog(" Dateifehler  ...", {378, 170}, -20, "9.Arial");
    dlg->setHelpLink(helpLabel(kHelpFileError));
    plat::Window* area = dlg->drawingArea();

    const std::string file = plat::oemToUtf8(cFile);
    const std::string message = lDir ? " Verzeichnis [" + file + "] existiert nicht! "
                                     : "Datenbank  [" + file + "]  fehlt oder ist fehlerhaft !";
    addText(area, {10, 105}, {350, 34}, plat::TEXT_CENTER | plat::TEXT_VCENTER, message, true);
    addText(area, {10, 85}, {350, 20}, plat::TEXT_CENTER, "  Pfad wechseln oder Programm beenden  ",
            true);
    addText(area, {10, 65}, {350, 20}, plat::TEXT_CENTER, "    ", true);
    addText(area, {30, 38}, {100, 16}, plat::TEXT_CENTER, "aktueller Datenpfad:", false);

    auto* osle = area->add<XBPGET>(plat::Pos{140, 38}, plat::Size{200, 20});
    osle->Picture = "@!";
    osle->bufferLength = 50;
    // The entry is tied to the DataFolder setting: SETDATA shows it and GETDATA writes the edited
    // buffer back. It stays disabled until PFADEDIT.
    osle->dataLink = settings::link(settings::Text::DataFolder);
    osle->disable();
    osle->create();
    osle->SETDATA();

    // A plain text, empty until PFADEDIT shows "OK ENTER" in it.
    plat::Static* okbtn = addText(area, {126, 4}, {120, 24}, plat::TEXT_CENTER, "", false);
    auto* change = area->add<plat::PushButton>(plat::Pos{4, 4}, plat::Size{120, 24});
    change->caption = "~Pfad wechseln";
    change->activateCallback = [osle, okbtn] { PFADEDIT(osle, okbtn); };
    change->create();
    auto* quit = area->add<plat::PushButton>(plat::Pos{248, 4}, plat::Size{120, 24});
    quit->caption = "beenden = ESC";
    quit->activateCallback = [] { plat::endProgram(0); };
    quit->create();
    plat::SETAPPFOCUS(dlg.get());

    bool result = true;
    loop.run([&](const plat::LoopEvent& e) {
        // The dialog has no close box; a close request that arrives anyway is not an answer.
        if (e.nEvent == plat::EVT_CLOSE) return plat::LoopNext::GoOn;
        if (e.key == plat::KEY_ALT_P) {
            PFADEDIT(osle, okbtn);
        } else if (e.key == plat::KEY_ESC) {
            // Esc quits the program unless it was aimed at the folder entry.
            if (e.target != osle) plat::endProgram(0);
        } else if (e.nEvent == plat::EVT_KEYBOARD && e.key == plat::KEY_ENTER) {
            const std::string folder = plat::TRIM(osle->editBuffer());
            // Only an existing folder is taken: GETDATA stores it, the settings are written, and
            // result false ends the loop.
            if (plat::folderExists(folder)) {
                osle->GETDATA();
                saveSettings();
                result = false;
            } else {
                plat::Size size{240, 40};
                CENTERBOX(dlg.get(), size, "   Pfad oder Ordner   " + folder + " nicht gefunden !",
                          50);
                // A folder that is not found leaves the setting unchanged: the entry is reloaded
                // from it and gets the focus back.
                osle->SETDATA();
                plat::SETAPPFOCUS(osle);
                DELKEY();
            }
        }
        return result ? plat::LoopNext::GoOn : plat::LoopNext::End;
    });
    dlg->destroy();
    dlg.reset();
    // The dialog is destroyed first. DBFILES then reopens only the evaluation table from the new
    // folder, and runs IFFILE again if that folder is missing.
    if (!result) DBFILES(false, settings::trimmed(settings::Text::DataFolder));
    DELKEY();
    return result;
}

}  // namespace vok
