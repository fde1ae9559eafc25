/*
 * Builds the main dialog centred on the application window, fills its drawing area with static
 * controls, and hands the dialog, its placement and six text panels to windowvars so that other
 * code can write into them. buildMainWindow must run before mainWindow returns anything but
 * nullptr, and each call deletes the earlier dialog and builds a new one. The status line gets
 * statusText once, during the build, so its memory figure and date are those of that moment.
 * Closing the dialog goes through APPQUIT, which asks first.
 */
#include "frame/mainwindow.h"

#include <fstream>
#include <memory>

#include "common/description.h"
#include "common/helpobject.h"
#include "common/windowvars.h"
#include "frame/appsys.h"
#include "platform/codepage/codepage.h"
#include "platform/gui/events.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/settings.h"

namespace vok {
namespace {

// Kept to the end: windows are not torn down while the process ends.
plat::Dialog* gMain = nullptr;
// Their addresses go to windowvars::publishPlacement, so they live at namespace scope; a rebuild
// overwrites them in place.
plat::Pos gSysPos;
plat::Size gSysSize;

// The maker's line of the status text, 83 characters.
const std::string kMakerLine =
    plat::PADR(" olva soft      Warengruppen-Auswertung      Hotline: siehe Handbuch", 83);

// Kilobytes of available memory, as the runtime's MEMORY(0) reports them.
double availableKilobytes() {
    // Each line reads as "Key: number unit": the two extractions take the label and number,
    // getline drops the rest of the line. Returns MemAvailable in kB; a missing file, a missing
    // key or a number that fails to parse ends the loop with 0.
    std::ifstream in("/proc/meminfo");
    std::string key;
    double value = 0;
    std::string unit;
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return value;
    }
    return 0;
}

// Trimmed and converted from the OEM code page to UTF-8 before it becomes a caption.
std::string settingText(settings::Text key) { return plat::oemToUtf8(settings::trimmed(key)); }

// Type, caption and options must be set before create(); the defaults give a left-aligned static
// without caption.
plat::Static* addStatic(plat::Window* parent, int type, plat::Pos pos, plat::Size size,
                        const std::string& caption = "", plat::PresParam pp = {},
                        int options = plat::TEXT_LEFT) {
    auto* s = parent->add<plat::Static>(pos, size, std::move(pp));
    s->type = type;
    s->caption = caption;
    s->options = options;
    s->create();
    return s;
}

// A data panel: group box, recessed frame, and the white-on-dark-red text inside.
plat::Static* addPanel(plat::Window* area, int x, const std::string& title,
                       const std::string& text) {
    // The three panels sit at x 10, 220 and 430, each 190 wide, so 20 pixels lie between them;
    // frame and text are inset 6 and then 2 more.
    auto* group = addStatic(area, plat::STATIC_GROUPBOX, {x, 110}, {190, 45}, title);
    auto* frame = addStatic(group, plat::STATIC_RECESSEDBOX, {6, 6}, {178, 24});
    return addStatic(frame, plat::STATIC_TEXT, {2, 2}, {173, 20}, text,
                     {plat::COLOR_WHITE, plat::COLOR_DARKRED, "9.Arial"}, plat::TEXT_VCENTER);
}

}  // namespace

std::string statusText() {
    // Dividing by 1024 turns kB into MB, e.g. 2048 kB gives 2.
    return kMakerLine + plat::STR(availableKilobytes() / 1024, 0, 2) +
           " Mb Arbeitsspeicher            Datum " + plat::DTOC(plat::today());
}

plat::Dialog* mainWindow() { return gMain; }

plat::Dialog* buildMainWindow() {
    const plat::Size screen = plat::SETAPPWINDOW()->currentSize();
    // Integer centring: a 1920 x 1080 window gives (640, 300).
    gSysPos = {(screen.w - kMainSize.w) / 2, (screen.h - kMainSize.h) / 2};
    gSysSize = kMainSize;
    windowvars::publishPlacement(&gSysPos, &gSysSize);

    delete gMain;
    gMain = new plat::Dialog(plat::APPDESKTOP(), nullptr, gSysPos, kMainSize);
    plat::Dialog* dlg = gMain;
    dlg->title = kMainTitle;
    dlg->icon = 110;
    dlg->titleBar = true;
    dlg->border = plat::BORDER_FIXED_SUNKEN;
    dlg->maxButton = false;
    dlg->taskList = true;
    // Without an argument APPQUIT asks, and on No it returns and the window stays open.
    dlg->closeCallback = [] { APPQUIT(); };
    // Stored before create() so that APPSYS's MENUCREATE(APPMENU()) fills this bar.
    APPMENU(dlg->menuBar());
    dlg->create();
    plat::Window* area = dlg->drawingArea();
    area->setColorBG(plat::COLOR_PALEGRAY);
    windowvars::publishMainDialog(dlg);

    // Read after create(); the status frame spans it with a 2-pixel margin on each side.
    const int w = area->currentSize().w;

    auto* pfad = addPanel(area, 10, "Datenpfad :", " " + settingText(settings::Text::DataFolder));
    auto* xb1 = addPanel(area, 220, "Info :", " ZEM Artikel-Auswertung");
    auto* xb2 = addPanel(area, 430, "Name :", " " + settingText(settings::Text::CustomerName));

    auto* statusFrame = addStatic(area, plat::STATIC_RECESSEDBOX, {2, 2}, {w - 4, 20});
    DESCRIPTION(statusFrame, statusText(), {}, plat::TEXT_CENTER, plat::TEXT_VCENTER,
                std::array<int, 2>{plat::COLOR_PALEGRAY, plat::COLOR_DARKBLUE});

    auto* msgPanel = addStatic(area, plat::STATIC_GROUPBOX, {10, 32}, {610, 72},
                               "Message :", {plat::COLOR_BLUE, std::nullopt, ""});
    auto* msgFrame = addStatic(msgPanel, plat::STATIC_RECESSEDBOX, {6, 6}, {598, 52});
    const plat::PresParam msgColours{plat::COLOR_WHITE, plat::COLOR_DARKGREEN, ""};
    auto* msg1 = addStatic(msgFrame, plat::STATIC_TEXT, {2, 34}, {593, 16}, "", msgColours);
    auto* msg2 = addStatic(msgFrame, plat::STATIC_TEXT, {2, 18}, {593, 18}, "",
                           {plat::COLOR_WHITE, plat::COLOR_DARKGREEN, "10.Arial"});
    auto* msg3 = addStatic(msgFrame, plat::STATIC_TEXT, {2, 2}, {593, 16}, "", msgColours);

    auto* picFrame = addStatic(area, plat::STATIC_RECESSEDBOX, {35, 190}, {563, 206});
    // A zero size with autoSize lets bitmap 2001 decide the size.
    auto* picture = picFrame->add<plat::Static>(plat::Pos{3, 3}, plat::Size{0, 0});
    picture->type = plat::STATIC_BITMAP;
    picture->bitmap = 2001;
    picture->autoSize = true;
    picture->create();

    using windowvars::Panel;
    // MAIN writes the program line into Message2 through this table, so publishing must precede
    // MAIN.
    windowvars::publishPanel(Panel::DataFolder, pfad);
    windowvars::publishPanel(Panel::Info, xb1);
    windowvars::publishPanel(Panel::Name, xb2);
    windowvars::publishPanel(Panel::Message1, msg1);
    windowvars::publishPanel(Panel::Message2, msg2);
    windowvars::publishPanel(Panel::Message3, msg3);

    dlg->setHelpLink(helpLabel(kHelpMainWindow));
    dlg->show();
    return dlg;
}

}  // namespace vok
