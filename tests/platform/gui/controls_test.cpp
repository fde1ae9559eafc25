// Windows and controls: bottom-left positions, keys through handleEvent, edit-control marks,
// menus, message boxes.
#include "platform/gui/controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "platform/gui/clipboard.h"
#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgbox.h"
#include "platform/gui/window.h"
#include "support/gui_app.h"

namespace {

using plat::Pos;
using plat::Size;
using plat::Value;

// Each test gets a shown 400x300 dialog with a fixed sunken border.
class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::startGui();
        dlg = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), nullptr, Pos{100, 100},
                                             Size{400, 300});
        // The border is set before create(), because the frame it gives decides the drawing area's
        // size.
        dlg->border = plat::BORDER_FIXED_SUNKEN;
        dlg->create();
        dlg->show();
    }
    void TearDown() override {
        dlg.reset();
        pump();
    }
    // Fetches and dispatches everything that is waiting.
    static void pump() {
        Value mp1, mp2;
        plat::Window* target = nullptr;
        while (int ev = plat::APPEVENT(mp1, mp2, target, 0.1))
            if (target) target->handleEvent(ev, mp1, mp2);
    }
    // QTest input goes to the dialog's QWindow.
    QWindow* win() { return testsupport::windowOf(dlg->widget()); }
    std::unique_ptr<plat::Dialog> dlg;
};

TEST_F(ControlsTest, PositionsCountFromTheBottomLeftOfTheParent) {
    plat::Window* area = dlg->drawingArea();
    // Positions count upward from the parent's bottom, so top = parent height − y − height. For
    // example, the group at y 20 with height 100 gets top h − 120, and the inner control gets 100
    // − 6 − 24 = 70 within the group.
    const int h = area->currentSize().h;
    auto* group = area->add<plat::Static>(Pos{10, 20}, Size{200, 100});
    group->type = plat::STATIC_GROUPBOX;
    group->caption = "Gruppe";
    group->create();
    auto* inner = group->add<plat::Static>(Pos{6, 6}, Size{50, 24});
    inner->caption = "x";
    inner->create();
    EXPECT_EQ(group->widget()->geometry(), QRect(10, h - 20 - 100, 200, 100));
    EXPECT_EQ(inner->widget()->geometry(), QRect(6, 100 - 6 - 24, 50, 24));
    // currentPos gives back the bottom-left coordinates that were set.
    EXPECT_EQ(group->currentPos(), (Pos{10, 20}));
    EXPECT_NE(qobject_cast<QGroupBox*>(group->widget()), nullptr);

    // The dialog's outer size is kept; the drawing area is what the frame leaves.
    EXPECT_EQ(dlg->currentSize(), (Size{400, 300}));
    EXPECT_EQ(dlg->currentPos(), (Pos{100, 100}));
    // The area's width is the outer width less two side frames and 4 more pixels.
    EXPECT_EQ(area->currentSize().w, 400 - 2 * plat::Dialog::kFrameSide - 4);

    // A child keeps its distance to the bottom when the parent grows.
    dlg->setSize(Size{400, 340});
    pump();
    EXPECT_EQ(group->widget()->geometry().bottom(), area->currentSize().h - 20 - 1);
}

TEST_F(ControlsTest, StaticTextCaptionOptionsAndColours) {
    auto* t = dlg->drawingArea()->add<plat::Static>(
        Pos{1, 1}, Size{100, 40},
        plat::PresParam{plat::COLOR_WHITE, plat::COLOR_DARKRED, "9.Arial"});
    // A CR in a caption becomes a line break in the label.
    t->caption = "eins\rzwei";
    t->options = plat::TEXT_CENTER | plat::TEXT_VCENTER;
    t->create();
    auto* label = qobject_cast<QLabel*>(t->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "eins\nzwei");
    EXPECT_EQ(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    // The second colour of the PresParam is the background, and the first is the text colour.
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(128, 0, 0));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(label->font().pixelSize(), 12);
    EXPECT_EQ(label->font().family(), "Liberation Sans");
    t->setCaption("neu");
    EXPECT_EQ(label->text(), "neu");
}

TEST_F(ControlsTest, KeysReachTheControlThroughHandleEvent) {
    auto* sle = dlg->drawingArea()->add<plat::SingleLineEdit>(Pos{10, 10}, Size{200, 20});
    std::vector<int> keys;
    sle->keyboardCallback = [&](int k) { keys.push_back(k); };
    sle->create();
    plat::SETAPPFOCUS(sle);
    // Typed keys go through the queue, so the edit shows them only after the pump; the callback
    // gets each key code in order.
    testsupport::typeText(win(), "ab");
    auto* edit = qobject_cast<QLineEdit*>(sle->widget());
    EXPECT_EQ(edit->text(), "");  // queued, not yet handled
    pump();
    EXPECT_EQ(edit->text(), "ab");
    EXPECT_EQ(keys, (std::vector<int>{'a', 'b'}));

    // Without its own key handling the control only reports keys.
    sle->autoKeyboard = false;
    testsupport::typeText(win(), "cd");
    QTest::keyClick(win(), Qt::Key_Backspace);
    pump();
    EXPECT_EQ(edit->text(), "ab");
    EXPECT_EQ(keys, (std::vector<int>{'a', 'b', 'c', 'd', plat::KEY_BS}));

    // A posted key code is rebuilt as a key event.
    sle->autoKeyboard = true;
    // A posted 'x' is appended as if it had been typed.
    plat::POSTAPPEVENT(plat::EVT_KEYBOARD, 'x', {}, sle);
    pump();
    EXPECT_EQ(edit->text(), "abx");
}

TEST_F(ControlsTest, SingleLineEditShowsOemTextAndMarkedRanges) {
    auto* sle = dlg->drawingArea()->add<plat::SingleLineEdit>(Pos{10, 10}, Size{200, 20});
    sle->autoKeyboard = false;
    sle->bufferLength = 13;
    // var holds the text in the program's own encoding. The dataLink stores a value when it is
    // given one that is not nil, and in every case returns var, so it serves both to read and to
    // write.
    std::string var = "M\x81nchen";
    sle->dataLink = [&](const Value& v) {
        if (!v.isNil()) var = v.text();
        return Value(var);
    };
    sle->create();
    // setData() without an argument reads through the dataLink; the edit shows the converted text,
    // while editBuffer keeps the bytes as stored.
    sle->setData();
    EXPECT_EQ(qobject_cast<QLineEdit*>(sle->widget())->text(), QString::fromUtf8("München"));
    EXPECT_EQ(sle->editBuffer(), "M\x81nchen");

    // Marks count from 1 and their end is exclusive. With 7 characters, {8, 8} is the caret after
    // the last one, and an end past it is cut to 8.
    const struct {
        plat::Marked set;
        plat::Marked got;
    } cases[] = {
        {{1, 1}, {1, 1}},  // caret in front of the first character
        {{3, 3}, {3, 3}},  {{2, 5}, {2, 5}}, {{8, 8}, {8, 8}},  // caret after the last
        {{5, 99}, {5, 8}},                                      // cut at the end
        {{4, 4}, {4, 4}},
    };
    for (const auto& c : cases) {
        sle->setMarked(c.set);
        EXPECT_EQ(sle->queryMarked(), c.got) << c.set.start << "," << c.set.end;
    }

    // {2, 4} marks characters 2 and 3; the clipboard gets those bytes in the program's encoding.
    sle->setMarked({2, 4});
    EXPECT_TRUE(sle->copyMarked());
    EXPECT_EQ(plat::clipboardGetText(), std::optional<std::string>("\x81n"));

    // setData with a value only shows it; getData writes the shown text back through the dataLink.
    sle->setData("ABC");
    EXPECT_EQ(var, "M\x81nchen");  // showing does not store
    EXPECT_EQ(sle->getData(), Value("ABC"));
    EXPECT_EQ(var, "ABC");
}

TEST_F(ControlsTest, ButtonsAndMenusActOnlyInHandleEvent) {
    int pressed = 0;
    auto* b = dlg->drawingArea()->add<plat::PushButton>(Pos{10, 10}, Size{80, 24});
    b->caption = "~Pfad wechseln";
    b->activateCallback = [&] { ++pressed; };
    b->create();
    // The tilde mnemonic becomes Qt's ampersand.
    EXPECT_EQ(qobject_cast<QPushButton*>(b->widget())->text(), "&Pfad wechseln");
    // The click point is mapped into the dialog window; the callback runs only in the pump.
    QTest::mouseClick(win(), Qt::LeftButton, {}, b->widget()->mapTo(dlg->widget(), QPoint(5, 5)));
    EXPECT_EQ(pressed, 0);
    pump();
    EXPECT_EQ(pressed, 1);

    int chosen = 0;
    plat::MenuBar* bar = dlg->menuBar();
    auto* menu = bar->add<plat::Menu>();
    menu->title = "~Hilfe";
    menu->addItem(
        "Hilfe ~VOK->ZEM", [&] { chosen = 1; }, plat::MIS_TEXT, plat::MIA_CHECKED);
    // A separator has empty text and no callback.
    menu->addItem("", {}, plat::MIS_SEPARATOR);
    menu->addItem(
        "~Produktinformation", [&] { chosen = 3; }, plat::MIS_TEXT, plat::MIA_CHECKED);
    menu->create();
    bar->addItem(menu);
    auto* qm = qobject_cast<QMenu*>(menu->widget());
    ASSERT_NE(qm, nullptr);
    ASSERT_EQ(qm->actions().size(), 3);
    EXPECT_TRUE(qm->actions()[0]->isChecked());
    EXPECT_TRUE(qm->actions()[1]->isSeparator());
    EXPECT_EQ(qm->actions()[2]->text(), "&Produktinformation");
    // Triggering the action is queued like a click, and it does not toggle the check mark.
    qm->actions()[2]->trigger();
    EXPECT_EQ(chosen, 0);
    pump();
    EXPECT_EQ(chosen, 3);
    EXPECT_TRUE(qm->actions()[2]->isChecked());  // the mark stays as set
}

TEST_F(ControlsTest, CaptionsFitTheirBoxes) {
    struct Case {
        const char* caption;
        int options;
        Size size;
        const char* font;
        bool button;
    } cases[] = {
        // Boxes measured for the original fonts: 7 pixels a character and less.
        {"aktueller Datenpfad:", plat::TEXT_LEFT, {120, 16}, "9.Arial", false},
        {"Pfad oder Ordner C:\\VOKDATEN\\ nicht gefunden !",
         plat::TEXT_CENTER,
         {7 * 46 + 26 - 8, 24},
         "12.System",
         false},
        {"Maker Software GmbH   Datum 17.12.2026", plat::TEXT_RIGHT, {230, 16}, "9.Arial", false},
        {"~Abbrechen", 0, {60, 24}, "9.Arial", true},
        // Too wide even at the smallest size: the box grows about its centre.
        {"Eine sehr lange Zeile, die nicht passt", plat::TEXT_CENTER, {60, 16}, "9.Arial", false},
    };
    // A button stands at x 150. A static text is placed so that its centre x is 180 whatever its
    // width, and after create() that centre must not have moved, even where the box had to grow.
    for (const auto& c : cases) {
        plat::Window* w = nullptr;
        if (c.button) {
            auto* b = dlg->drawingArea()->add<plat::PushButton>(Pos{150, 100}, c.size);
            b->caption = c.caption;
            w = b;
        } else {
            auto* t =
                dlg->drawingArea()->add<plat::Static>(Pos{150 - c.size.w / 2 + 30, 100}, c.size);
            t->caption = c.caption;
            t->options = c.options;
            w = t;
        }
        w->setFontCompoundName(c.font);
        w->create();
        const QRect given = w->widget()->geometry();
        // The fit may shrink the font but never below kFitMinPixels.
        EXPECT_TRUE(plat::textFits(w->widget())) << c.caption;
        EXPECT_GE(w->widget()->font().pixelSize(), plat::kFitMinPixels) << c.caption;
        EXPECT_EQ(w->widget()->geometry().center().x(), given.center().x()) << c.caption;
    }

    // A caption that fits keeps the program's font; a longer one set later is fitted too.
    auto* t = dlg->drawingArea()->add<plat::Static>(Pos{10, 200}, Size{200, 16});
    t->caption = "kurz";
    t->setFontCompoundName("9.Arial");
    t->create();
    // A caption that fits leaves the font exactly as compoundFont gives it.
    EXPECT_EQ(t->widget()->font(), plat::compoundFont("9.Arial"));
    t->setCaption("ein viel laengerer Text, der breiter ist");
    EXPECT_TRUE(plat::textFits(t->widget()));
    // Stretch (in percent) × pixel size drops below 100 × the original size; with a 12-pixel font,
    // for example, the fitted product must be under 1200, whether through a smaller size or a
    // narrower stretch.
    EXPECT_LT(t->widget()->font().stretch() * t->widget()->font().pixelSize(),
              100 * plat::compoundFont("9.Arial").pixelSize());
    // Once the caption is short again, the program's font comes back.
    t->setCaption("kurz");
    EXPECT_EQ(t->widget()->font(), plat::compoundFont("9.Arial"));
}

// Fails still: Alt+letter does not reach a bar whose menus were added before create().
TEST_F(ControlsTest, AltAndTheMnemonicOpenAMenuOfTheBar) {
    // Built as the main window is: its menus before create(), a field that takes its own keys.
    plat::Dialog main(plat::APPDESKTOP(), nullptr, Pos{50, 50}, Size{640, 400});
    // The menus are added and placed on the bar before create(), and the field does not handle its
    // own keys.
    main.taskList = true;
    plat::MenuBar* bar = main.menuBar();
    // The trailing space in the first title is kept, and the expected title below has it too.
    for (const char* title : {"~Auswertung ", "~Parameter", "~Filial-Ordner", "~Hilfe"}) {
        auto* menu = bar->add<plat::Menu>();
        menu->title = title;
        menu->addItem("~Eintrag", [] {});
        bar->addItem(menu);
    }
    main.create();
    auto* field = main.drawingArea()->add<plat::SingleLineEdit>(Pos{10, 10}, Size{100, 20});
    field->autoKeyboard = false;
    field->create();
    main.show();
    pump();
    // The menu bar's keys work in the active window; a window manager activates it a moment
    // after it shows.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.widget()));
    QWindow* w = testsupport::windowOf(main.widget());
    struct Case {
        Qt::Key key;
        const char* title;
    } cases[] = {{Qt::Key_A, "&Auswertung "},
                 {Qt::Key_P, "&Parameter"},
                 {Qt::Key_F, "&Filial-Ordner"},
                 {Qt::Key_H, "&Hilfe"}};
    // The first pass focuses the field first; the second does not call setFocus.
    for (const bool focused : {true, false}) {
        if (focused) field->widget()->setFocus();
        for (const auto& c : cases) {
            // Alt with a menu's mnemonic letter should open that menu as the active popup.
            QTest::keyClick(w, c.key, Qt::AltModifier);
            auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(open, nullptr) << c.title << (focused ? " field focused" : "");
            EXPECT_EQ(open->title(), c.title);
            // One Escape closes the popup and a second goes to the window, so the next case starts
            // with no menu open.
            QTest::keyClick(open->windowHandle(), Qt::Key_Escape);
            QTest::keyClick(w, Qt::Key_Escape);
            pump();
        }
    }
}

// Because the dataLink returns var, setData() checks the box from it.
TEST_F(ControlsTest, CheckBoxTakesAndGivesItsValueThroughTheDataLink) {
    bool var = true;
    auto* c = dlg->drawingArea()->add<plat::CheckBox>(Pos{10, 10}, Size{200, 16});
    c->caption = "Haupt-Journal auswerten ";
    c->dataLink = [&](const Value& v) {
        if (!v.isNil()) var = v.logical();
        return Value(var);
    };
    c->create();
    c->setData();
    EXPECT_TRUE(c->getChecked());
    // Changing the widget does not touch var until getData writes it back through the dataLink.
    c->setChecked(false);
    EXPECT_TRUE(var);
    EXPECT_FALSE(c->getData());
    EXPECT_FALSE(var);
}

TEST_F(ControlsTest, MessageBoxesAnswerWithTheirKeys) {
    // Boxes without an owner belong to the window set here.
    plat::SETAPPWINDOW(dlg.get());
    struct Case {
        int buttons;
        int def;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int answer;
    } cases[] = {
        {plat::MB_YESNO, plat::MB_DEFBUTTON2, Qt::Key_Return, {}, plat::MBID_NO},
        {plat::MB_YESNO, plat::MB_DEFBUTTON1, Qt::Key_Return, {}, plat::MBID_YES},
        {plat::MB_OK, 0, Qt::Key_Escape, {}, plat::MBID_OK},
        {plat::MB_OKCANCEL, 0, Qt::Key_Escape, {}, plat::MBID_CANCEL},
        // The mnemonic letters, plain and with Alt, whatever the default button.
        {plat::MB_YESNO, plat::MB_DEFBUTTON2, Qt::Key_J, {}, plat::MBID_YES},
        {plat::MB_YESNO, plat::MB_DEFBUTTON2, Qt::Key_J, Qt::AltModifier, plat::MBID_YES},
        {plat::MB_YESNO, plat::MB_DEFBUTTON1, Qt::Key_N, {}, plat::MBID_NO},
        {plat::MB_YESNO, plat::MB_DEFBUTTON1, Qt::Key_N, Qt::AltModifier, plat::MBID_NO},
        {plat::MB_YESNOCANCEL, plat::MB_DEFBUTTON1, Qt::Key_A, {}, plat::MBID_CANCEL},
        {plat::MB_ABORTRETRYIGNORE, plat::MB_DEFBUTTON1, Qt::Key_W, {}, plat::MBID_RETRY},
        {plat::MB_ABORTRETRYIGNORE, plat::MB_DEFBUTTON1, Qt::Key_I, Qt::AltModifier,
         plat::MBID_IGNORE},
        {plat::MB_OKCANCEL, plat::MB_DEFBUTTON2, Qt::Key_O, {}, plat::MBID_OK},
    };
    for (const auto& c : cases) {
        // The handler presses the case's key once the box shows; CONFIRMBOX returns the id of the
        // button chosen.
        testsupport::onNextMessageBox([key = c.key, mods = c.mods](QMessageBox* box) {
            QTest::keyClick(box->windowHandle(), key, mods);
        });
        EXPECT_EQ(plat::CONFIRMBOX(nullptr, "Frage", "Titel", c.buttons,
                                   plat::MB_ICONQUESTION | plat::MB_SETFOREGROUND, c.def),
                  c.answer);
    }
    // After the loop the record holds the last case's box, the one with MB_OKCANCEL.
    EXPECT_EQ(plat::lastMessageBox().buttons, (std::vector<std::string>{"OK", "Abbrechen"}))
        << "the record holds the captions as shown";

    // The ';' in ALERT's text splits it into lines; clicking the second button makes ALERT return
    // 2.
    testsupport::onNextMessageBox([](QMessageBox* box) {
        EXPECT_EQ(box->text(), "Database-Engine DBFDBE\nnicht geladen");
        box->buttons().at(1)->click();
    });
    EXPECT_EQ(plat::ALERT("Database-Engine DBFDBE;nicht geladen", {"OK", "Weiter"}), 2);

    // The next CONFIRMBOX answers MBID_YES with no handler registered, and its text is still
    // recorded.
    plat::setNextAnswer(plat::MBID_YES);
    EXPECT_EQ(plat::CONFIRMBOX(nullptr, "x", "y", plat::MB_YESNO), plat::MBID_YES);
    EXPECT_EQ(plat::lastMessageBox().text, "x");
    // The application window is cleared so later tests start without one.
    plat::SETAPPWINDOW(nullptr);
}

// A box belongs to the window given as its owner, else to the application window; a CR in its
// text breaks the line as in every static text of the program.
TEST_F(ControlsTest, MessageBoxesBelongToTheirOwnerAndBreakLinesAtCR) {
    plat::Dialog other(plat::APPDESKTOP(), nullptr, Pos{300, 300}, Size{200, 100});
    other.create();
    other.show();
    plat::SETAPPWINDOW(dlg.get());
    struct Case {
        plat::Window* owner;
        QWidget* belongs;
    } cases[] = {{&other, other.widget()}, {nullptr, dlg->widget()}};
    for (const Case& c : cases) {
        std::string text;
        QWidget* owner = nullptr;
        testsupport::onNextMessageBox([&](QMessageBox* box) {
            text = box->text().toStdString();
            owner = testsupport::ownerOf(box);
            box->buttons().at(0)->click();
        });
        // Each single CR breaks a line, and a CR LF pair counts as one break.
        plat::CONFIRMBOX(c.owner, "Datei fehlt!\r\r   starten Sie\r\nVOK", "Fehler");
        EXPECT_EQ(text, "Datei fehlt!\n\n   starten Sie\nVOK");
        EXPECT_EQ(owner, c.belongs);
    }
    // The record keeps the text as passed, CRs included.
    EXPECT_EQ(plat::lastMessageBox().text, "Datei fehlt!\r\r   starten Sie\r\nVOK");
    plat::SETAPPWINDOW(nullptr);
}

}  // namespace
