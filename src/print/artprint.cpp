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

// The print's columns in the font of its presentation space, and the texts fitted into them.
class PrintedColumns {
  public:
    explicit PrintedColumns(pr::PresSpace& ps)
        : ps_(ps),
          width_([&ps](std::string_view ansi) { return pr::GRAQUERYTEXTBOX(ps, ansi)[2].x; }),
          spans_(printColumnSpans(width_)),
          gap_(printGap(width_)) {}

    // Texts of the table and the settings are OEM; the presentation space takes ANSI. Converting
    // the left-aligned texts too keeps umlauts right in every column.
    void left(PrintSpan span, int y, std::string_view oem) {
        pr::GRASTRINGAT(ps_, {span.left, y}, fitText(plat::oemToAnsi(oem), span.room(), width_));
    }
    void right(PrintSpan span, int y, std::string_view text) {
        // A blank where the text was cut would stand at the column's edge.
        GRARIGHTAT(ps_, {span.right, y}, plat::RTRIM(fitText(text, span.room(), width_)));
    }
    void figure(PrintSpan span, int y, std::string_view text) {
        GRARIGHTAT(ps_, {span.right, y}, fitFigure(text, span.room(), width_));
    }

    void header(int page) {
        const PrintSpan line{kPrintLeft, kPrintRight};
        left(line, kPrintTop, settings::get(settings::Text::CustomerName));
        // The sheet number keeps its room; the period gets what is left beside it.
        const std::string sheet = fitText(sheetText(page), line.room(), width_);
        GRARIGHTAT(ps_, {kPrintRight, kPrintPeriodY}, sheet);
        left({kPrintLeft, kPrintRight - width_(sheet) - gap_}, kPrintPeriodY,
             periodLine(tbl::FIELDGET("DATA").date(), tbl::FIELDGET("DATB").date()));
        pr::GRALINE(ps_, {kPrintLeft, kPrintRuleY}, {kPrintRight, kPrintRuleY});
        for (std::size_t i = 0; i < spans_.size(); ++i) {
            if (kPrintColumns[i].right) {
                right(spans_[i], kPrintHeadingsY, kPrintColumns[i].heading);
            } else {
                left(spans_[i], kPrintHeadingsY, kPrintColumns[i].heading);
            }
        }
    }

    void row(int y) {
        left(spans_[0], y, tbl::FIELDGET("AGRUP").text());
        left(spans_[1], y, tbl::FIELDGET("ARTNR").text());
        left(spans_[2], y, tbl::FIELDGET("ARTBE").text());
        figure(spans_[3], y, plat::STR(tbl::FIELDGET("ANZAL").number(), 10));
        figure(spans_[4], y, plat::DTOC(tbl::FIELDGET("DATUM").date()));
    }

  private:
    pr::PresSpace& ps_;
    TextWidth width_;
    std::array<PrintSpan, 5> spans_;
    int gap_;
};

// The status window: shown while the list prints; it runs no loop of its own.
std::unique_ptr<plat::Dialog> statusWindow(plat::Window* owner, plat::Static*& text) {
    plat::PresParam area;
    area.font = "10.Arial";
    area.bgColor = plat::COLOR_YELLOW;
    auto dlg =
        std::make_unique<plat::Dialog>(plat::APPDESKTOP(), owner ? owner : plat::SETAPPWINDOW(),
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

void ARTPRINT(plat::Window* owner) {
    plat::Window* focus = plat::SETAPPFOCUS();

    // A table that no run completed is printed only when the user says so.
    if (evaluationIncomplete() && tbl::workspace().area(kArtArea).lastRec() > 0 &&
        plat::CONFIRMBOX(owner, incompleteQuestion("drucken"), "Auswertung drucken", plat::MB_YESNO,
                         plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND,
                         plat::MB_DEFBUTTON2) != plat::MBID_YES) {
        plat::SETAPPFOCUS(focus);
        return;
    }

    std::unique_ptr<PrinterPS> target = BSPRLIST(owner);
    if (!target) {
        plat::SETAPPFOCUS(focus);
        return;
    }

    plat::Static* status = nullptr;
    std::unique_ptr<plat::Dialog> window = statusWindow(owner, status);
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
    printList(
        ps,
        [status](int page) {
            status->setCaption(printingText(page));
            plat::SLEEP(1);
        },
        window.get());  // a refused job is asked about over the status window
}

void printList(pr::PresSpace& ps, const std::function<void(int page)>& pageBegins,
               plat::Window* jobOwner) {
    int page = 0;
    int rows = 0;
    PrintedColumns columns(ps);
    tbl::DBSELECTAREA(kArtArea);
    tbl::DBGOTOP();
    pr::Printer& device = ps.device();
    device.startDoc("VOK->ZEM Auswertung");
    int y = kPrintTop;
    while (!tbl::DBEOF()) {
        y -= kPrintRowPitch;
        if (rows == 0) {
            ++page;
            if (pageBegins) pageBegins(page);
            columns.header(page);
            y = kPrintFirstRowY;
        }
        columns.row(y);
        ++rows;
        tbl::DBSKIP(1);
        if (y < kPrintLastRowLimit) {
            rows = 0;
            // A full last page asks for no further sheet.
            if (!tbl::DBEOF()) device.newPage();
        }
    }
    device.endDoc(jobOwner);
}

void ARTDRUCK(std::string_view cPath) {
    // Opened afresh here, not in the printer choice: the table stays open in area 15 for the
    // menu's other items whatever the choice ends in (no printer, Esc).
    const ZemartOpening zemart = openEvaluationTable(cPath, ZemartOpener::Tables);
    if (!zemart.setAside.empty()) plat::MSGBOX(setAsideText(zemart.setAside), kSetAsideTitle);
    if (zemart == ZemartOpen::InUse) {
        plat::MSGBOX(inUseText(cPath), "Auswertung drucken");
        return;
    }
    ARTPRINT(nullptr);
}

}  // namespace vok
