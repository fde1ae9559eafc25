/*
 * Builds the memo dialog for the address in area A1 and runs it in a modal loop of its own. The
 * edit control is bound to the local cText through its dataLink: setData fills the control from
 * cText, and getData copies the control's text back into cText. Each pass of the loop compares
 * RECNO with the number taken at the start and, when it has moved, reloads the title and the text.
 * After the loop the changed flag is read, getData is called, and the text is written only under a
 * lock.
 */
#include "common/adrmemo.h"

#include <string>

#include "common/delkey.h"
#include "common/helpobject.h"
#include "platform/codepage/codepage.h"
#include "platform/error/callchain.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace vok {
namespace {

namespace tb = plat::table;

// Any value that is not text gives an empty string, so the title and the memo always get text.
std::string text(std::string_view field) {
    const plat::Value v = tb::FIELDGET("A1", field);
    return v.isText() ? v.text() : std::string();
}

// " Memo:  " name, postal code (as stored) and town (OEM).
std::string memoTitle() {
    return " Memo:  " + plat::TRIM(text("NAME1")) + "  " + text("PLZ") + "  " +
           plat::TRIM(text("ORT"));
}

}  // namespace

void ADRMEMO(plat::Window* oOwner) {
    plat::CallScope scope("ADRMEMO");
    DELKEY();
    // Kept so the loop can tell when the record pointer has moved while the dialog is open.
    std::uint32_t recno = tb::RECNO();
    plat::Value cText = text("MEMO");

    const plat::Pos ownerPos = oOwner->currentPos();
    plat::ModalLoop loop;
    plat::Dialog dlg(oOwner->parent() ? oOwner->parent() : plat::APPDESKTOP(), oOwner,
                     {ownerPos.x + 110, ownerPos.y + 100}, {428, 278}, {}, true);
    dlg.title = plat::oemToUtf8(memoTitle());
    dlg.sysMenu = false;
    dlg.setModalState(plat::MODAL_APPLICATION);
    dlg.create();
    dlg.setHelpLink({HELPOBJECT(), kHelpAddressMemo});

    auto* edit = dlg.drawingArea()->add<plat::MultiLineEdit>(
        plat::Pos{8, 32}, plat::Size{412, 216}, plat::PresParam{{}, {}, "12.Fixedsys"});
    edit->horizScroll = false;
    edit->ignoreTab = true;
    edit->tabStop = true;
    // A nil value only reads and leaves cText as it is; any other value replaces cText. Both
    // return cText.
    edit->dataLink = [&cText](const plat::Value& v) {
        if (!v.isNil()) cText = v;
        return cText;
    };
    edit->create();
    edit->setData();

    auto* button = dlg.drawingArea()->add<plat::PushButton>(plat::Pos{326, 4}, plat::Size{90, 22},
                                                            plat::PresParam{{}, {}, "8.Arial"});
    button->caption = "Beenden ESC";
    button->activateCallback = [&dlg] { plat::POSTAPPEVENT(plat::EVT_CLOSE, {}, {}, &dlg); };
    button->create();
    // The hint belongs to the edit control, whose context menu the right button opens.
    auto* hint = dlg.drawingArea()->add<plat::Static>(plat::Pos{18, 4}, plat::Size{150, 18});
    hint->setOwner(edit);
    hint->caption = "Menu  rechte Maustaste";
    hint->create();

    dlg.show();
    plat::SETAPPFOCUS(edit);

    loop.run([&](const plat::LoopEvent& e) {
        if (e.nEvent == plat::EVT_CLOSE) return plat::LoopNext::End;
        // This runs on every event before Esc is looked at. setData overwrites the edit, so text
        // typed for the old address is lost.
        if (tb::RECNO() != recno) {
            dlg.setTitle(plat::oemToUtf8(memoTitle()));
            cText = text("MEMO");
            edit->setData();
            recno = tb::RECNO();
            plat::SETAPPFOCUS(edit);
        }
        // Esc does not end the loop itself. It empties the type-ahead and posts EVT_CLOSE, and the
        // next pass returns End on that event.
        if (e.nEvent == plat::EVT_KEYBOARD && e.key == plat::KEY_ESC) {
            DELKEY();
            plat::POSTAPPEVENT(plat::EVT_CLOSE, e.mp1, e.mp2, e.target);
        }
        return plat::LoopNext::GoOn;
    });

    // Read before getData copies the control's text into cText. Without a change nothing is
    // written.
    const bool changed = edit->changed();
    edit->getData();
    // FIELDPUT goes to the current record, which is the one shown because the loop reloads on
    // every move.
    if (changed && tb::RLOCK()) {
        tb::FIELDPUT("A1", "MEMO", cText);
        tb::DBUNLOCK();
    }
    dlg.destroy();
}

}  // namespace vok
