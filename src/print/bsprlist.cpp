/*
 * Shows the modal printer choice and turns the confirmed printer into a device with its own
 * presentation space. BSPRLIST lists the installed printers, opens the evaluation table in area 15
 * only when that area is empty, so that it can show the page count, and then runs a modal loop.
 * Marking a list entry re-creates the dialog's local Printer through CONFIGUREPRINTER, so its
 * device name follows the last marked entry. After the loop, a confirmed choice goes to PRINTERPS,
 * which makes a new device under that name for the caller.
 */
#include "print/bsprlist.h"

#include <algorithm>
#include <vector>

#include "common/delkey.h"
#include "common/helpobject.h"
#include "evaltable/artcreate.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/gui/msgbox.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "print/printlayout.h"
#include "settings/settings.h"

namespace vok {

namespace tbl = plat::table;

std::unique_ptr<PrinterPS> PRINTERPS(const std::string& cDevName) {
    auto target = std::make_unique<PrinterPS>();
    // A device that cannot be created gives nullptr, and no presentation space is made for it.
    if (!target->device_.create(cDevName)) return nullptr;
    target->ps_ =
        std::make_unique<plat::print::PresSpace>(target->device_, target->device_.paperSize());
    return target;
}

plat::print::Printer& CONFIGUREPRINTER(plat::ListBox& oPrList, plat::print::Printer& oPrinter,
                                       plat::Static& ost) {
    // Only the first marked position is used.
    const std::vector<int> marked = oPrList.getData();
    if (!marked.empty()) {
        oPrinter.destroy();
        // printerOfEntry drops the position prefix that printerEntry put before the name.
        oPrinter.create(printerOfEntry(oPrList.getItem(marked.front())));
        ost.setCaption("Auswertung auf Drucker " + plat::TRIM(oPrinter.devName()));
    }
    return oPrinter;
}

std::unique_ptr<PrinterPS> BSPRLIST(plat::Window* owner) {
    // Whether the choice ends in a print: the cancel button and Esc clear it, Enter sets it.
    bool ret = true;
    plat::print::Printer oPrinter;
    std::vector<std::string> names = oPrinter.list();
    if (names.empty()) {
        plat::CONFIRMBOX(owner, "Fehler - Es sind keine Drucker installiert!",
                         "Auswertung drucken");
        return nullptr;
    }

    tbl::DBSELECTAREA(kArtArea);
    // A table already open in area 15 is used as it stands, at whatever record it is on.
    if (!tbl::USED()) {
        const std::string dpfad = settings::trimmed(settings::Text::DataFolder) + "\\";
        const ZemartOpening zemart = openEvaluationTable(dpfad, ZemartOpener::Printer);
        if (!zemart.setAside.empty()) {
            plat::CONFIRMBOX(owner, setAsideText(zemart.setAside), kSetAsideTitle);
        }
        if (zemart == ZemartOpen::InUse) {
            plat::CONFIRMBOX(owner, inUseText(dpfad), "Auswertung drucken");
            return nullptr;
        }
    }
    // The page count comes from this record count, which is 0 when area 15 stays closed.
    const std::uint32_t records = tbl::USED() ? tbl::LASTREC() : 0;
    plat::ModalLoop loop;

    // Without a name, create takes the default printer, which the list marks below.
    oPrinter.create();

    const plat::Size desk = plat::APPDESKTOP()->currentSize();
    plat::PresParam font;
    font.font = "9.Arial";
    plat::Dialog dlg(plat::APPDESKTOP(), owner ? owner : plat::SETAPPWINDOW(),
                     {(desk.w - 380) / 2, (desk.h - 204) / 2}, {380, 204}, font, true);
    dlg.title = " Auswertung drucken: ";
    dlg.border = plat::BORDER_FIXED_SUNKEN2;
    dlg.minButton = false;
    dlg.maxButton = false;
    dlg.create();
    dlg.setHelpLink(helpLabel(kHelpPrinterChoice));
    dlg.setModalState(plat::MODAL_APPLICATION);
    plat::Window* area = dlg.drawingArea();

    auto* group = area->add<plat::Static>(plat::Pos{6, 45}, plat::Size{360, 130});
    group->type = plat::STATIC_GROUPBOX;
    group->caption = "Nr.   installierter Drucker:";
    group->create();

    auto* pages = area->add<plat::Static>(plat::Pos{245, 130}, plat::Size{108, 16});
    pages->options = plat::TEXT_CENTER | plat::TEXT_VCENTER;
    pages->caption = pageCountText(records);
    pages->create();
    pages->setColorFG(plat::COLOR_BLUE);
    pages->setFontCompoundName("10.Arial Fett");

    plat::PresParam status;
    status.bgColor = plat::COLOR_DARKGREEN;
    status.fgColor = plat::COLOR_WHITE;
    auto* ost = area->add<plat::Static>(plat::Pos{6, 6}, plat::Size{360, 34}, status);
    ost->options = plat::TEXT_CENTER | plat::TEXT_VCENTER;
    ost->create();

    auto* cancel = group->add<plat::PushButton>(plat::Pos{245, 40}, plat::Size{108, 24});
    cancel->caption = "Abbruch=ESC";
    cancel->activateCallback = [&ret] { ret = false; };
    cancel->create();

    auto* print = group->add<plat::PushButton>(plat::Pos{245, 6}, plat::Size{108, 24});
    print->caption = "drucken=ENTER";
    // The print button posts a close, which the loop turns into a quit while ret is still true.
    print->activateCallback = [print] { plat::POSTAPPEVENT(plat::EVT_CLOSE, {}, {}, print); };
    print->create();

    dlg.show();
    // Sorted before numbering, so the numbers follow the alphabetical order.
    std::sort(names.begin(), names.end());
    auto* oPrList = group->add<plat::ListBox>(plat::Pos{6, 6}, plat::Size{232, 108});
    oPrList->tabStop = true;
    oPrList->itemMarkedCallback = [&oPrinter, oPrList, ost](int) {
        CONFIGUREPRINTER(*oPrList, oPrinter, *ost);
    };
    oPrList->create();
    ost->setCaption("Auswertung auf Drucker " + plat::TRIM(oPrinter.devName()));
    for (std::size_t i = 0; i < names.size(); ++i)
        oPrList->addItem(printerEntry(static_cast<int>(i) + 1, names[i]));
    const auto def = std::find(names.begin(), names.end(), oPrinter.devName());
    // Positions are 1-based, matching the shown numbers. When the default printer is not among the
    // names, nothing is marked and the status line still names it.
    if (def != names.end()) oPrList->setData(static_cast<int>(def - names.begin()) + 1);
    dlg.show();

    plat::SETAPPFOCUS(oPrList);
    loop.run([&ret](const plat::LoopEvent& e) {
        if (e.nEvent == plat::EVT_QUIT) return plat::LoopNext::End;
        // The print button and the close box both ask for the print.
        if (e.nEvent == plat::EVT_CLOSE) plat::POSTAPPEVENT(plat::EVT_QUIT);
        if (e.nEvent == plat::EVT_KEYBOARD && e.key == plat::KEY_ESC) {
            ret = false;
            return plat::LoopNext::End;
        }
        if (e.nEvent == plat::EVT_KEYBOARD && e.key == plat::KEY_ENTER) {
            ret = true;
            return plat::LoopNext::End;
        }
        // After the cancel button has cleared ret, the next event ends the loop.
        return ret ? plat::LoopNext::GoOn : plat::LoopNext::End;
    });

    std::unique_ptr<PrinterPS> result;
    // The name is read from the Printer that the list configured last, so the default stays when
    // nothing was marked.
    if (ret) result = PRINTERPS(oPrinter.devName());
    dlg.destroy();
    DELKEY();
    return result;
}

}  // namespace vok
