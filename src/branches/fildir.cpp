/*
 * Runs the folder picker in its own modal loop: a dialog with a DIRSELECTOR and two buttons. The
 * flags run and accepted are shared by the button actions, the close callback and the loop
 * handler. Each folder-marked event updates cDir, storable and shown, and the OK button hands
 * these to folderRefusal. Only an empty refusal sets accepted and ends the loop. The dialog is
 * destroyed before the result is returned, and the key buffer is cleared on entry and on exit.
 */
#include "branches/fildir.h"

#include <memory>

#include "branches/dirselector.h"
#include "branches/folderwalk.h"
#include "common/centerpos.h"
#include "common/delkey.h"
#include "common/helpobject.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/gui/msgbox.h"
#include "platform/value/runtime.h"
#include "resources/images.h"
#include "settings/settings.h"

namespace vok {

std::string FILDIR(std::string cDir, std::string_view /*xUnused*/, std::size_t fieldWidth) {
    plat::CallScope call("FILDIR");
    DELKEY();
    const plat::Size size{320, 280};
    plat::Pos pos = CENTERPOS(size, plat::APPDESKTOP()->currentSize(), kCenterHigher);
    pos.y -= 76;

    plat::Window* app = plat::SETAPPWINDOW();
    plat::ModalLoop loop;
    auto dlg = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), app ? app->owner() : nullptr, pos,
                                              size, plat::PresParam{}, true);
    dlg->taskList = true;
    dlg->icon = kIconFolderOpen;
    dlg->maxButton = false;
    dlg->minButton = false;
    dlg->title = "Daten-Ordner suchen:";
    bool run = true;
    bool accepted = false;
    dlg->closeCallback = [&] { run = false; };
    dlg->setModalState(plat::MODAL_APPLICATION);
    dlg->create();
    dlg->setHelpLink(helpLabel(kHelpFolderPicker));
    plat::Window* area = dlg->drawingArea();

    // Each button is 90 by 24 pixels at a fixed place in the drawing area. The action is moved
    // into its activate callback, and its reference captures of FILDIR's locals stay valid because
    // the loop ends inside FILDIR.
    auto button = [area](plat::Pos at, const char* caption, std::function<void()> action) {
        auto* b = area->add<plat::PushButton>(at, plat::Size{90, 24},
                                              plat::PresParam{{}, {}, "10.Arial"});
        b->caption = caption;
        b->tabStop = true;
        b->activateCallback = std::move(action);
        b->create();
    };
    button({216, 216}, "Abbruch ESC", [&] { run = false; });
    DIRSELECTOR* selector = nullptr;
    // The folder last marked: its path (OEM), or for a name no path can spell, how it is shown.
    bool storable = true;
    std::string shown;
    // folderRefusal gets the marked path, whether it is spelled in OEM, its shown form and the
    // field width. An empty reason accepts; any other text is shown in a box and the loop keeps
    // running.
    button({216, 184}, "Auswahl OK", [&] {
        const std::string why = folderRefusal(cDir, storable, shown, fieldWidth);
        if (why.empty()) {
            accepted = true;
            run = false;
            return;
        }
        plat::CONFIRMBOX(dlg.get(), why, kFolderRefusedTitle, plat::MB_OK,
                         plat::MB_ICONEXCLAMATION);
        // selector is assigned only after this button exists, hence the null check.
        if (selector) plat::SETAPPFOCUS(selector->dirTree);  // on to choose another
    });

    selector = area->add<DIRSELECTOR>(plat::Pos{6, 6}, plat::Size{200, 240});
    selector->tabStop = true;
    // cDir is also what the OK button checks until the first folder-marked event arrives.
    if (cDir.empty()) cDir = settings::trimmed(settings::Text::DataFolder);
    selector->startDir = cDir;
    selector->create();
    plat::SETAPPFOCUS(selector->dirTree);

    loop.run([&](const plat::LoopEvent& e) {
        if (e.nEvent == plat::EVT_FOLDER_MARKED) {
            // A marked folder whose path is not text empties cDir and sets storable false, which
            // folderRefusal receives. The title then shows the selector's own form of the name.
            storable = e.mp1.isText();
            cDir = storable ? plat::RTRIM(e.mp1.text()) : std::string();
            shown = storable ? plat::oemToUtf8(cDir) : selector->markedShown();
            dlg->setTitle("Daten-Ordner " + shown);
        } else if (e.nEvent == plat::EVT_KEYBOARD && e.key == plat::KEY_ESC) {
            run = false;
        }
        // The buttons, Esc and the close callback only clear run; returning End on the next event
        // is what ends the modal loop.
        return run ? plat::LoopNext::GoOn : plat::LoopNext::End;
    });
    dlg->destroy();
    dlg.reset();
    DELKEY();
    // A cancel returns an empty string, whatever folder was marked.
    return accepted ? plat::RTRIM(cDir) : std::string();
}

}  // namespace vok
