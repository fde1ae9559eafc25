#include "print/artprint.h"

#include "common/grarightat.h"
#include "evaltable/artcreate.h"
#include "platform/codepage/codepage.h"
#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/gui/msgbox.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "print/bsprlist.h"
#include "print/printlayout.h"
#include "settings/settings.h"

namespace vok {

namespace tbl = plat::table;
namespace pr = plat::print;

namespace {

// Texts of the table and the settings are OEM; the presentation space takes ANSI. Converting the
// left-aligned texts too keeps umlauts right in every column.
void leftAt(pr::PresSpace& ps, plat::Pos pos, std::string_view oem) {
    pr::GRASTRINGAT(ps, pos, plat::oemToAnsi(oem));
}

void drawHeader(pr::PresSpace& ps, int page) {
    leftAt(ps, {kPrintLeft, kPrintTop}, settings::get(settings::Text::CustomerName));
    leftAt(ps, {kPrintLeft, kPrintPeriodY},
           periodLine(tbl::FIELDGET("DATA").date(), tbl::FIELDGET("DATB").date()));
    GRARIGHTAT(ps, {kPrintRight, kPrintPeriodY}, sheetText(page));
    pr::GRALINE(ps, {kPrintLeft, kPrintRuleY}, {kPrintRight, kPrintRuleY});
    for (const PrintColumn& c : kPrintColumns) {
        if (c.right) {
            GRARIGHTAT(ps, {c.x, kPrintHeadingsY}, c.heading);
        } else {
            leftAt(ps, {c.x, kPrintHeadingsY}, c.heading);
        }
    }
}

void drawRow(pr::PresSpace& ps, int y) {
    leftAt(ps, {kPrintColumns[0].x, y}, tbl::FIELDGET("AGRUP").text());
    leftAt(ps, {kPrintColumns[1].x, y}, tbl::FIELDGET("ARTNR").text());
    leftAt(ps, {kPrintColumns[2].x, y}, tbl::FIELDGET("ARTBE").text());
    GRARIGHTAT(ps, {kPrintColumns[3].x, y}, plat::STR(tbl::FIELDGET("ANZAL").number(), 10));
    GRARIGHTAT(ps, {kPrintColumns[4].x, y}, plat::DTOC(tbl::FIELDGET("DATUM").date()));
}

// The status window: shown while the list prints; it runs no loop of its own.
std::unique_ptr<plat::Dialog> statusWindow(plat::Static*& text) {
    plat::PresParam area;
    area.font = "10.Arial";
    area.bgColor = plat::COLOR_YELLOW;
    auto dlg = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), plat::SETAPPWINDOW(),
                                              plat::Pos{0, 0}, plat::Size{350, 80}, area, false);
    dlg->border = plat::BORDER_FIXED_SUNKEN2;
    dlg->sysMenu = true;
    dlg->taskList = true;
    dlg->minButton = false;
    dlg->maxButton = false;
    dlg->icon = 110;
    dlg->title = " Auswertung Druck:";
    dlg->create();
    const plat::Size desk = plat::APPDESKTOP()->currentSize();
    const plat::Size size = dlg->currentSize();
    dlg->setPos({(desk.w - size.w) / 2, (desk.h - size.h) / 2});
    dlg->show();
    dlg->setModalState(plat::MODAL_APPLICATION);
    plat::SETAPPFOCUS(dlg.get());

    plat::PresParam pp;
    pp.font = "11.Helv Fett";
    pp.bgColor = plat::COLOR_YELLOW;
    pp.fgColor = plat::COLOR_BLUE;
    text = dlg->drawingArea()->add<plat::Static>(plat::Pos{5, 10}, plat::Size{330, 25}, pp);
    text->options = plat::TEXT_CENTER;
    text->create();
    plat::SLEEP(1);
    return dlg;
}

}  // namespace

void ARTPRINT() {
    int page = 0;
    int rows = 0;
    plat::Window* focus = plat::SETAPPFOCUS();

    // A table that no run completed is printed only when the user says so.
    if (evaluationIncomplete() && tbl::workspace().area(kArtArea).lastRec() > 0 &&
        plat::CONFIRMBOX(nullptr, incompleteQuestion("drucken"), "Auswertung drucken",
                         plat::MB_YESNO, plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND,
                         plat::MB_DEFBUTTON2) != plat::MBID_YES) {
        plat::SETAPPFOCUS(focus);
        return;
    }

    std::unique_ptr<PrinterPS> target = BSPRLIST();
    if (!target) {
        plat::SETAPPFOCUS(focus);
        return;
    }

    plat::Static* status = nullptr;
    std::unique_ptr<plat::Dialog> window = statusWindow(status);
    struct Restore {
        plat::Window* focus;
        std::unique_ptr<plat::Dialog>& window;
        ~Restore() {
            if (window) window->destroy();
            window.reset();
            plat::SETAPPFOCUS(focus);
        }
    } restore{focus, window};

    pr::PresSpace& ps = target->ps();
    pr::GRASETFONT(ps, printFont(settings::get(settings::Text::PrintFont)));

    tbl::DBSELECTAREA(kArtArea);
    tbl::DBGOTOP();
    pr::Printer& device = ps.device();
    device.startDoc("VOK->ZEM Auswertung");
    int y = kPrintTop;
    while (!tbl::DBEOF()) {
        y -= kPrintRowPitch;
        if (rows == 0) {
            ++page;
            status->setCaption(printingText(page));
            plat::SLEEP(1);
            drawHeader(ps, page);
            y = kPrintFirstRowY;
        }
        drawRow(ps, y);
        ++rows;
        tbl::DBSKIP(1);
        if (y < kPrintLastRowLimit) {
            rows = 0;
            // A full last page asks for no further sheet.
            if (!tbl::DBEOF()) device.newPage();
        }
    }
    device.endDoc();
}

void ARTDRUCK(std::string_view cPath) {
    // Opened afresh here, not in the printer choice: the table stays open in area 15 for the
    // menu's other items whatever the choice ends in (no printer, Esc).
    if (openEvaluationTable(cPath, ZemartOpener::Tables) == ZemartOpen::InUse) {
        plat::MSGBOX(inUseText(cPath), "Auswertung drucken");
        return;
    }
    ARTPRINT();
}

}  // namespace vok
