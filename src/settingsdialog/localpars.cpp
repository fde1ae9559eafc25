#include "settingsdialog/localpars.h"

#include <algorithm>

#include "branches/fildir.h"
#include "common/centerpos.h"
#include "common/delkey.h"
#include "common/helpobject.h"
#include "common/xbpget.h"
#include "data/dbfiles.h"
#include "platform/error/callchain.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/value/runtime.h"
#include "settingsdialog/fontsel.h"
#include "settings/memvars.h"
#include "settings/settings.h"

namespace vok {
namespace {

namespace s = settings;

// The field the dialog counts as current; only LEDIT sets it, only FILGET reads it.
int nAkt = 0;

constexpr int kFolderField = 1;
constexpr int kOutputFolderField = 8;

struct EntrySpec {
    const char* caption;
    plat::Pos captionAt;
    plat::Size captionSize;
    plat::Pos at;
    plat::Size size;
    bool upper;  // picture "@!"
    int group;
    int bufferLength;
    s::Text setting;
};

// Fields 1 to 9, positions from the group box's bottom left.
// clang-format off
const EntrySpec kEntries[] = {
    // caption                       captionAt   capSize    at          size       upper  gr len setting
    {"Daten-Ordner:",                {9, 240},   {105, 18}, {140, 240}, {320, 20}, true,  1, 80, s::Text::DataFolder},
    {"Kunden-Name:",                 {9, 220},   {110, 18}, {140, 220}, {320, 20}, false, 2, 80, s::Text::CustomerName},
    {"Filial-Nummer:",               {9, 200},   {105, 18}, {140, 200}, {70, 20},  true,  2, 20, s::Text::BranchNumber},
    {"Filial-Name:",                 {240, 200}, {70, 18},  {320, 200}, {140, 20}, true,  2, 20, s::Text::BranchName},
    {"ZEM Ges.-Nummer:",             {9, 170},   {130, 18}, {140, 170}, {60, 20},  true,  2, 20, s::Text::CompanyNumber},
    {"Währungssymbol Daten-Output:", {215, 170}, {180, 18}, {400, 170}, {60, 20},  true,  2, 20, s::Text::CurrencySymbol},
    {"Dateiname Output:",            {9, 140},   {130, 18}, {140, 140}, {150, 20}, true,  2, 40, s::Text::ExportFile},
    {"Ordner Output:",               {9, 120},   {130, 18}, {140, 120}, {320, 20}, true,  2, 80, s::Text::ExportFolder},
    {"Email Adresse Zem:",           {9, 100},   {130, 18}, {140, 100}, {320, 20}, false, 2, 80, s::Text::IntakeAddress},
};
// clang-format on

struct CheckSpec {
    const char* caption;
    plat::Pos at;
    plat::Size size;
    int group;
    s::Flag setting;
};

// Fields 10 to 13.
const CheckSpec kChecks[] = {
    {"Zentral-Verwaltung installiert ", {10, 80}, {320, 16}, 2, s::Flag::Central},
    {"Haupt-Journal auswerten ", {10, 60}, {320, 16}, 2, s::Flag::MainJournal},
    {"Eigene Index-Dateien erzeugen ", {10, 40}, {220, 16}, 3, s::Flag::LocalIndexes},
    {"Preise über Artikelstamm  korigieren", {240, 40}, {220, 16}, 3, s::Flag::StorePrice},
};

constexpr int kFields = 13;

// Takes a field's value through its data link.
void take(plat::Window* field) {
    if (auto* e = dynamic_cast<XBPGET*>(field)) {
        e->GETDATA();
    } else if (auto* c = dynamic_cast<plat::CheckBox*>(field)) {
        c->getData();
    }
}

plat::Static* caption(plat::Window* parent, plat::Pos at, plat::Size size, const char* text) {
    auto* t = parent->add<plat::Static>(at, size);
    t->caption = text;
    t->create();
    return t;
}

}  // namespace

int currentSettingsField() { return nAkt; }

void LOCLPARS() {
    plat::CallScope call("LOCLPARS");
    {
        LOCALPARS dlg;
        dlg.CREATE();
    }
    DELKEY();
}

LOCALPARS::LOCALPARS() {
    const plat::Size size{600, 350};
    plat::Pos pos = CENTERPOS(size, plat::APPDESKTOP()->currentSize(), kCenterHigher);
    pos.y -= 60;
    oDlg = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), plat::SETAPPWINDOW(), pos, size,
                                          plat::PresParam{}, true);
    oDlg->taskList = true;
    oDlg->title = " Parameter und Einstellungen VOK->ZEM:";
    oDlg->minButton = false;
    oDlg->maxButton = false;
    oDlg->icon = 110;
}

LOCALPARS::~LOCALPARS() = default;

void LOCALPARS::ADDEDIT(std::vector<plat::Window*>& aList, plat::Window* oEdit) {
    if (std::find(aList.begin(), aList.end(), oEdit) == aList.end()) aList.push_back(oEdit);
}

LOCALPARS* LOCALPARS::CREATE() {
    plat::CallScope call("LOCALPARS:CREATE");
    const std::string oldFolder = s::get(s::Text::DataFolder);
    ret_ = true;
    plat::ModalLoop loop;
    // The dialog shows the settings file, not what memory may hold unsaved.
    MEMVARS();

    oDlg->setModalState(plat::MODAL_APPLICATION);
    oDlg->create();
    oDlg->drawingArea()->setFontCompoundName("9.Arial");
    oDlg->setHelpLink(plat::HelpLabel{HELPOBJECT(), kHelpSettings});
    // The close box ends the loop by the event itself.
    oDlg->closeCallback = [] {};

    oGroup = oDlg->drawingArea()->add<plat::Static>(plat::Pos{3, 3}, plat::Size{586, 324});
    oGroup->type = plat::STATIC_GROUPBOX;
    oGroup->create();

    auto* heading = oGroup->add<plat::Static>(
        plat::Pos{6, 290}, plat::Size{574, 20},
        plat::PresParam{plat::COLOR_WHITE, plat::COLOR_DARKGREEN, "10.Helv"});
    heading->options = plat::TEXT_CENTER | plat::TEXT_VCENTER;
    heading->caption = "Einstellungen für VOK->ZEM";
    heading->create();

    auto button = [this](int x, const char* text, std::function<void()> action) {
        auto* b = oGroup->add<plat::PushButton>(plat::Pos{x, 3}, plat::Size{140, 22},
                                                plat::PresParam{{}, {}, "10.Arial"});
        b->caption = text;
        b->activateCallback = std::move(action);
        return b;
    };
    suchbtn = button(300, "Ordner suchen F4", [this] { FILGET(); });
    plat::PushButton* escButton = button(443, "beenden   ESC", [this] { ret_ = false; });
    plat::PushButton* fntbtn = button(146, "Font suchen  F3", [this] { FONTGET(); });
    oButton = button(3, "speichern   F2", [this] {
        plat::SETAPPFOCUS(oDlg.get());
        plat::POSTAPPEVENT(plat::KEY_F2, {}, {}, oDlg.get());
    });
    for (plat::PushButton* b : {suchbtn, escButton, fntbtn, oButton}) b->create();

    caption(oGroup, {9, 260}, {80, 18}, "Drucker-Font:");
    ofsle = oGroup->add<XBPGET>(plat::Pos{140, 260}, plat::Size{320, 20});
    ofsle->Picture = "@!";
    ofsle->bufferLength = 30;
    ofsle->dataLink = s::link(s::Text::PrintFont);
    ofsle->create();
    ofsle->SETDATA();

    for (int i = 0; i < 9; ++i) {
        const EntrySpec& f = kEntries[i];
        const int n = i + 1;
        caption(oGroup, f.captionAt, f.captionSize, f.caption);
        auto* e = oGroup->add<XBPGET>(f.at, f.size);
        if (f.upper) e->Picture = "@!";
        e->dataLink = s::link(f.setting);
        e->group = f.group;
        e->tabStop = true;
        e->bufferLength = f.bufferLength;
        e->keyboardCallback = [this, n](int key) { LEDIT(key, n); };
        e->lbClickCallback = [this, n] { LEDIT(plat::KEY_GOTO, n); };
        e->create();
        e->SETDATA();
        ADDEDIT(aEdits, e);
    }
    for (int i = 0; i < 4; ++i) {
        const CheckSpec& f = kChecks[i];
        const int n = 10 + i;
        auto* c = oGroup->add<plat::CheckBox>(f.at, f.size);
        c->caption = f.caption;
        c->dataLink = s::link(f.setting);
        c->group = f.group;
        c->tabStop = true;
        // Keys go to the field navigation only; the space bar ticks the box.
        c->autoKeyboard = false;
        c->keyboardCallback = [this, n, c](int key) {
            if (key == plat::KEY_SPACE) c->setChecked(!c->getChecked());
            LEDIT(key, n);
        };
        c->create();
        c->setData();
        ADDEDIT(aEdits, c);
    }

    plat::SETAPPFOCUS(oDlg.get());
    LEDIT(plat::KEY_GOTO, kFolderField);

    loop.run([this](const plat::LoopEvent& e) {
        if (e.nEvent == plat::EVT_CLOSE) {
            plat::POSTAPPEVENT(plat::EVT_CLOSE);
            return plat::LoopNext::End;
        }
        if (e.key == plat::KEY_ESC) {
            ret_ = false;
            return plat::LoopNext::End;
        }
        if (e.key == plat::KEY_F2) {
            oButton->disable();
            ofsle->GETDATA();
            LOCSAVE();
            plat::SLEEP(10);
            oButton->enable();
            return plat::LoopNext::End;
        }
        if (e.key == plat::KEY_F3) {
            FONTGET();
        } else if (e.key == plat::KEY_F4) {
            FILGET();
        }
        return ret_ ? plat::LoopNext::GoOn : plat::LoopNext::End;
    });

    // Every way out writes the settings as they stand in memory.
    saveSettings();
    oDlg->destroy();
    DELKEY();
    if (s::get(s::Text::DataFolder) != oldFolder)
        DBFILES(false, s::trimmed(s::Text::DataFolder), s::get(s::Flag::Central));
    return this;
}

// Key              new field m                       focus moves
// PgDn             0                                 no
// KEY_GOTO         n                                 yes
// Esc              0                                 no
// Enter Down Tab   n + 1, from 13 back to 1          yes
// Up               n - 1, from 1: 0                  yes, unless m is 0
// any other        n                                 no
// m 0 saves all fields (except after Esc), so PgDn anywhere and Up in field 1 save and stay.
LOCALPARS* LOCALPARS::LEDIT(int nKey, int n) {
    int m = n;
    bool moves = false;
    switch (nKey) {
        case plat::KEY_PGDN:
        case plat::KEY_ESC:
            m = 0;
            break;
        case plat::KEY_GOTO:
            moves = true;
            break;
        case plat::KEY_ENTER:
        case plat::KEY_DOWN:
        case plat::KEY_TAB:
            m = n >= kFields ? 1 : n + 1;
            moves = true;
            break;
        case plat::KEY_UP:
            m = n - 1;
            moves = m != 0;
            break;
        default:
            break;
    }
    if (moves && m > 0 && m <= static_cast<int>(aEdits.size())) {
        plat::Window* field = aEdits[m - 1];
        plat::SETAPPFOCUS(field);
        if (auto* e = dynamic_cast<XBPGET*>(field)) e->HOME();
        if (m == kFolderField || m == kOutputFolderField) {
            suchbtn->enable();
        } else {
            suchbtn->disable();
        }
    }
    nAkt = m;
    if (m == 0 && nKey != plat::KEY_ESC) LOCSAVE();
    return this;
}

LOCALPARS* LOCALPARS::LOCSAVE() {
    ofsle->GETDATA();
    for (plat::Window* field : aEdits) take(field);
    saveSettings();
    return this;
}

void LOCALPARS::FILGET() {
    if (nAkt != kFolderField && nAkt != kOutputFolderField) return;
    const int field = nAkt;
    oDlg->disable();
    // The picker refuses a folder longer than the setting, so padding never cuts one.
    const int width = s::width(field == kFolderField ? s::Text::DataFolder : s::Text::ExportFolder);
    const std::string chosen = plat::PADR(
        FILDIR(s::trimmed(s::Text::DataFolder), field == kFolderField ? "KJOURN.DBF" : "",
               static_cast<std::size_t>(width)),
        width);
    DELKEY();
    plat::SETAPPFOCUS(oDlg.get());
    if (!plat::EMPTY(plat::Value(chosen))) {
        auto* e = static_cast<XBPGET*>(aEdits[field - 1]);
        e->SETDATA(plat::Value(chosen));
        e->GETDATA();
    }
    DELKEY();
    oDlg->enable();
    LEDIT(plat::KEY_GOTO, field);
}

void LOCALPARS::FONTGET() {
    oDlg->disable();
    FONTSEL(oDlg.get(), ofsle);
    DELKEY();
    oDlg->enable();
    plat::SETAPPFOCUS(oDlg.get());
    LEDIT(plat::KEY_GOTO, kFolderField);
}

}  // namespace vok
