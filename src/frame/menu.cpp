/*
 * Builds the main menu bar: each item is a lambda that calls another module when chosen. The data
 * folder and the central flag are read when an item is chosen, not when the bar is built, so
 * changed settings take effect at once. MENUCREATE returns the branch menu, the last of its own
 * three, since HELPMENU adds Hilfe itself.
 */
#include "frame/menu.h"

#include "branches/filedit.h"
#include "common/helpobject.h"
#include "evaltable/artcreate.h"
#include "evaluation/dictedit.h"
#include "export/artoutput.h"
#include "export/inet.h"
#include "frame/aboutbox.h"
#include "frame/appsys.h"
#include "platform/gui/events.h"
#include "platform/gui/msgbox.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "print/artprint.h"
#include "settings/settings.h"
#include "settingsdialog/localpars.h"

namespace vok {

namespace {

const std::string kBlanks13(13, ' ');

// A backslash follows the trimmed folder, e.g. " /data " becomes "/data\".
std::string dataFolder() { return plat::ALLTRIM(settings::get(settings::Text::DataFolder)) + "\\"; }

bool central() { return settings::get(settings::Flag::Central); }

void item(plat::Menu* menu, const char* caption, std::function<void()> action) {
    // Every item gets the checked attribute.
    menu->addItem(caption, std::move(action), plat::MIS_TEXT, plat::MIA_CHECKED);
}

void separator(plat::Menu* menu) { menu->addItem("", {}, plat::MIS_SEPARATOR, plat::MIA_NONE); }

}  // namespace

plat::Menu* SUBMENUNEW(plat::Window* oParent, const std::string& cTitle) {
    auto* menu = oParent->add<plat::Menu>();
    menu->title = cTitle;
    return menu;
}

plat::Menu* MENUCREATE(plat::MenuBar* oMenuBar) {
    oMenuBar->setFontCompoundName("8.Helv");

    // Each menu follows one order: SUBMENUNEW, its items, then addItem on the bar.
    plat::Menu* menu = SUBMENUNEW(oMenuBar, "~Auswertung " + kBlanks13);
    item(menu, "~Auswertung neu / zeigen ", [] {
        AUSWERTUNG(EvaluationScope{dataFolder(), central(), std::nullopt});
    });
    item(menu, "Auswertung ~drucken ", [] { ARTDRUCK(dataFolder()); });
    item(menu, "Auswertung ~Output ", [] {
        // The data folder's evaluation as it is on disk, whatever ran before (a print that
        // closed the table, a branch's evaluation left open in area 15).
        const std::string dpfad = dataFolder();
        // A set-aside notice is shown first; if the table is in use, the export dialog is not
        // opened.
        const ZemartOpening zemart = openEvaluationTable(dpfad, ZemartOpener::Tables);
        if (!zemart.setAside.empty()) plat::MSGBOX(setAsideText(zemart.setAside), kSetAsideTitle);
        if (zemart == ZemartOpen::InUse) {
            plat::MSGBOX(inUseText(dpfad), "Auswertung Output");
            return;
        }
        ARTOUTPUT(plat::APPDESKTOP(), nullptr, settingsBranch(), false);
    });
    separator(menu);
    // The argument skips the question, so this ends the program at once.
    item(menu, "Beenden ", [] { APPQUIT(true); });
    oMenuBar->addItem(menu);

    menu = SUBMENUNEW(oMenuBar, "~Parameter" + kBlanks13);
    item(menu, "Parameter ", [] { LOCLPARS(); });
    oMenuBar->addItem(menu);

    menu = SUBMENUNEW(oMenuBar, "~Filial-Ordner" + kBlanks13);
    item(menu, "Filial Ordner", [] { FILPFAD(); });
    oMenuBar->addItem(menu);

    HELPMENU(oMenuBar);
    return menu;
}

void HELPMENU(plat::MenuBar* oMenuBar) {
    plat::Menu* menu = SUBMENUNEW(oMenuBar, "~Hilfe");
    item(menu, "Hilfe ~VOK->ZEM", [] {
        // showHelp returning false shows the HERROR box instead.
        if (!HELPOBJECT()->showHelp(kHelpStartTopic)) HERROR();
    });
    separator(menu);
    item(menu, "~Email versenden", [] { INET(nullptr); });
    separator(menu);
    item(menu, "~Produktinformation", [] { ABOUTBOX(""); });
    oMenuBar->addItem(menu);
}

void HERROR() { plat::MSGBOX(kHelpMissing, "Fehler"); }

}  // namespace vok
