#include "settingsdialog/localpars.h"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "branches/fildir.h"
#include "common/centerpos.h"
#include "common/delkey.h"
#include "common/fieldnav.h"
#include "common/helpobject.h"
#include "common/xbpget.h"
#include "data/dbfiles.h"
#include "export/exportline.h"
#include "platform/error/callchain.h"
#include "platform/gui/events.h"
#include "platform/gui/modalloop.h"
#include "platform/gui/msgbox.h"
#include "platform/value/runtime.h"
#include "settings/catalog.h"
#include "settings/memvars.h"
#include "settings/settings.h"
#include "settingsdialog/fontsel.h"

namespace vok {
namespace {

namespace s = settings;

// The field the dialog counts as current; only LEDIT sets it, only FILGET reads it.
int nAkt = 0;

namespace catalog = s::catalog;

// The settings the dialog shows, in the order it makes their fields: those without a number
// first, then the numbered fields in reading order (top to bottom, left to right), so that
// field n is the n-th numbered row.
const std::vector<const catalog::Entry*>& shownRows() {
    static const std::vector<const catalog::Entry*> rows = [] {
        std::vector<const catalog::Entry*> out;
        for (const catalog::Entry& e : catalog::entries())
            if (!e.field.caption.empty()) out.push_back(&e);
        std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) {
            const auto place = [](const catalog::Field& f) {
                return std::tuple(f.group != 0, -f.at.y, f.at.x);
            };
            return place(a->field) < place(b->field);
        });
        return out;
    }();
    return rows;
}

// The number of the field that shows a setting.
int fieldNumber(catalog::Key key) {
    int n = 0;
    for (const catalog::Entry* e : shownRows()) {
        if (e->field.group == 0) continue;
        ++n;
        if (e->key == key) return n;
    }
    return 0;
}

// How many fields are numbered.
int fieldCount() {
    return static_cast<int>(std::count_if(shownRows().begin(), shownRows().end(),
                                          [](const auto* e) { return e->field.group != 0; }));
}

// The two folder fields, where F4 and the folder button choose a folder.
int folderField() { return fieldNumber(s::Text::DataFolder); }
int outputFolderField() { return fieldNumber(s::Text::ExportFolder); }

plat::Pos posOf(const catalog::Box& b) { return {b.x, b.y}; }
plat::Size sizeOf(const catalog::Box& b) { return {b.w, b.h}; }

s::Link linkOf(catalog::Key key) {
    return key.flag ? s::link(static_cast<s::Flag>(key.index))
                    : s::link(static_cast<s::Text>(key.index));
}

// Takes a field's value through its data link.
void take(plat::Window* field) {
    if (auto* e = dynamic_cast<XBPGET*>(field)) {
        e->GETDATA();
    } else if (auto* c = dynamic_cast<plat::CheckBox*>(field)) {
        c->getData();
    }
}

plat::Static* caption(plat::Window* parent, plat::Pos at, plat::Size size, std::string_view text) {
    auto* t = parent->add<plat::Static>(at, size);
    t->caption = std::string(text);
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
    oDlg->setHelpLink(helpLabel(kHelpSettings));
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

    // The fields, each bound to its setting; field n's keys and clicks go to LEDIT with n.
    int n = 0;
    for (const catalog::Entry* row : shownRows()) {
        const catalog::Field& f = row->field;
        const int number = f.group != 0 ? ++n : 0;
        plat::Window* field = nullptr;
        if (row->flag()) {
            auto* c = oGroup->add<plat::CheckBox>(posOf(f.at), sizeOf(f.at));
            c->caption = std::string(f.caption);
            c->dataLink = linkOf(row->key);
            // Keys go to the field navigation only; the space bar ticks the box.
            c->autoKeyboard = false;
            if (number != 0) {
                c->keyboardCallback = [this, number, c](int key) {
                    if (key == plat::KEY_SPACE) c->setChecked(!c->getChecked());
                    LEDIT(key, number);
                };
            }
            field = c;
        } else {
            caption(oGroup, posOf(f.label), sizeOf(f.label), f.caption);
            auto* e = oGroup->add<XBPGET>(posOf(f.at), sizeOf(f.at));
            if (f.upper) e->Picture = "@!";
            e->dataLink = linkOf(row->key);
            e->bufferLength = f.bufferLength;
            if (number != 0) {
                e->keyboardCallback = [this, number](int key) { LEDIT(key, number); };
                e->lbClickCallback = [this, number] { LEDIT(plat::KEY_GOTO, number); };
            }
            if (row->key == catalog::Key(s::Text::PrintFont)) ofsle = e;
            field = e;
        }
        field->group = f.group;
        field->tabStop = number != 0;
        field->create();
        if (auto* e = dynamic_cast<XBPGET*>(field)) {
            e->SETDATA();
        } else {
            static_cast<plat::CheckBox*>(field)->setData();
        }
        if (number != 0) ADDEDIT(aEdits, field);
    }

    plat::SETAPPFOCUS(oDlg.get());
    LEDIT(plat::KEY_GOTO, folderField());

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
            const bool taken = LOCSAVE();  // the printer-font field first, then the others
            plat::SLEEP(10);
            oButton->enable();
            // A refused field stays open for correction.
            return taken ? plat::LoopNext::End : plat::LoopNext::GoOn;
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

// The keys move among the fields as in every entry dialog (common/fieldnav.h), from the last field
// back to the first. The current field 0 saves all fields (except after Esc), so PgDn anywhere and
// Up in field 1 save and stay.
LOCALPARS* LOCALPARS::LEDIT(int nKey, int n) {
    const FieldMove move = fieldKey(nKey, n, fieldCount(), FieldEnd::Wrap);
    const int m = move.field;
    if (move.focus && m <= static_cast<int>(aEdits.size())) {
        plat::Window* field = aEdits[m - 1];
        plat::SETAPPFOCUS(field);
        if (auto* e = dynamic_cast<XBPGET*>(field)) e->HOME();
        if (m == folderField() || m == outputFolderField()) {
            suchbtn->enable();
        } else {
            suchbtn->disable();
        }
    }
    nAkt = m;
    if (m == 0 && nKey != plat::KEY_ESC) LOCSAVE();
    return this;
}

bool LOCALPARS::LOCSAVE() {
    if (refuseFields()) return false;
    ofsle->GETDATA();
    for (plat::Window* field : aEdits) take(field);
    saveSettings();
    return true;
}

bool LOCALPARS::refuseFields() {
    // Cut to the export's columns, a longer company number would name another shop.
    const int n = fieldNumber(s::Text::CompanyNumber);
    const std::string why = companyNumberRefusal(static_cast<XBPGET*>(aEdits[n - 1])->editBuffer());
    if (why.empty()) return false;
    plat::CONFIRMBOX(
        oDlg.get(),
        why + "\nBitte höchstens " + std::to_string(kCompanyNumberWidth) + " Zeichen eingeben.",
        kFieldRefusedTitle, plat::MB_OK, plat::MB_ICONEXCLAMATION);
    LEDIT(plat::KEY_GOTO, n);
    return true;
}

void LOCALPARS::FILGET() {
    if (nAkt != folderField() && nAkt != outputFolderField()) return;
    const int field = nAkt;
    oDlg->disable();
    // The picker refuses a folder longer than the setting, so padding never cuts one.
    const int width =
        s::width(field == folderField() ? s::Text::DataFolder : s::Text::ExportFolder);
    const std::string chosen = plat::PADR(
        FILDIR(s::trimmed(s::Text::DataFolder), field == folderField() ? "KJOURN.DBF" : "",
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
    LEDIT(plat::KEY_GOTO, folderField());
}

}  // namespace vok
