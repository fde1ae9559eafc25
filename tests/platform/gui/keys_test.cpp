// Key events as the program's key codes, and posted codes rebuilt as key events.
#include "platform/gui/keys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "platform/gui/internal.h"
#include "support/gui_app.h"

namespace {

// One row of the table: a key, its modifiers, the text a real key press would carry, and the code
// the program must see.
struct KeyCase {
    int key;
    Qt::KeyboardModifiers mods;
    const char16_t* text;
    int code;
};

TEST(Keys, QtKeyEventsGiveTheProgramsKeyCodes) {
    // A lone Shift or Control must give 0, so pressing a modifier by itself yields no key; Ctrl+C
    // gives 3, the same as its control character.
    const KeyCase cases[] = {
        {Qt::Key_Return, {}, u"\r", plat::KEY_ENTER},
        {Qt::Key_Enter, Qt::KeypadModifier, u"\r", plat::KEY_ENTER},
        {Qt::Key_Escape, {}, u"\x1b", plat::KEY_ESC},
        {Qt::Key_Tab, {}, u"\t", plat::KEY_TAB},
        {Qt::Key_Backspace, {}, u"\b", plat::KEY_BS},
        {Qt::Key_Backspace, Qt::ControlModifier, u"", plat::KEY_CTRL_BS},
        {Qt::Key_A, {}, u"a", 'a'},
        {Qt::Key_A, Qt::ShiftModifier, u"A", 'A'},
        {Qt::Key_Space, {}, u" ", ' '},
        {Qt::Key_Adiaeresis, {}, u"\u00e4", 0x84},  // a umlaut in CP850
        {Qt::Key_ssharp, {}, u"\u00df", 0xE1},
        {Qt::Key_U, Qt::ControlModifier, u"\x15", plat::KEY_CTRL_U},
        {Qt::Key_T, Qt::ControlModifier, u"\x14", plat::KEY_CTRL_T},
        {Qt::Key_Y, Qt::ControlModifier, u"\x19", plat::KEY_CTRL_Y},
        {Qt::Key_C, Qt::ControlModifier, u"\x03", 3},
        {Qt::Key_P, Qt::AltModifier, u"p", plat::KEY_ALT_P},
        {Qt::Key_F2, {}, u"", plat::KEY_F2},
        {Qt::Key_F8, {}, u"", plat::KEY_F8},
        {Qt::Key_PageDown, {}, u"", plat::KEY_PGDN},
        {Qt::Key_Up, {}, u"", plat::KEY_UP},
        {Qt::Key_Down, {}, u"", plat::KEY_DOWN},
        {Qt::Key_Delete, {}, u"\x7f", plat::KEY_DEL},
        {Qt::Key_Insert, {}, u"", plat::KEY_INS},
        {Qt::Key_End, Qt::ShiftModifier, u"", plat::KEY_SH_END},
        {Qt::Key_Home, Qt::ShiftModifier, u"", plat::KEY_SH_HOME},
        {Qt::Key_Left, Qt::ShiftModifier, u"", plat::KEY_SH_LEFT},
        {Qt::Key_Right, Qt::ShiftModifier, u"", plat::KEY_SH_RIGHT},
        {Qt::Key_Insert, Qt::ShiftModifier, u"", plat::KEY_SH_INS},
        {Qt::Key_Delete, Qt::ShiftModifier, u"", plat::KEY_SH_DEL},
        {Qt::Key_Left, Qt::ControlModifier, u"", plat::KEY_CTRL_LEFT},
        {Qt::Key_Right, Qt::ControlModifier, u"", plat::KEY_CTRL_RIGHT},
        {Qt::Key_Insert, Qt::ControlModifier, u"", plat::KEY_CTRL_INS},
        {Qt::Key_Shift, Qt::ShiftModifier, u"", 0},
        {Qt::Key_Control, Qt::ControlModifier, u"", 0},
    };
    for (const auto& c : cases) {
        // Function and cursor keys carry empty text, as a real press of them does.
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods, QString::fromUtf16(c.text));
        // The key is printed in hex, since the key values in the table are large hex constants.
        EXPECT_EQ(plat::gui::keyCodeOf(e), c.code) << "key " << std::hex << c.key;
    }
}

// Round trip: each code is turned into a synthetic key event and read back, covering plain ASCII,
// bytes above 0x7F, control, Alt, Shift and Ctrl combinations.
TEST(Keys, PostedCodesRebuildToTheSameCode) {
    const int codes[] = {plat::KEY_ENTER,
                         plat::KEY_ESC,
                         plat::KEY_TAB,
                         plat::KEY_BS,
                         'a',
                         'Z',
                         '5',
                         0x84,
                         0x9A,
                         plat::KEY_CTRL_U,
                         plat::KEY_ALT_P,
                         plat::KEY_F2,
                         plat::KEY_F5,
                         plat::KEY_PGDN,
                         plat::KEY_UP,
                         plat::KEY_SH_END,
                         plat::KEY_SH_RIGHT,
                         plat::KEY_SH_INS,
                         plat::KEY_CTRL_BS,
                         plat::KEY_CTRL_LEFT,
                         plat::KEY_CTRL_INS,
                         plat::KEY_DEL};
    for (int code : codes) {
        auto e = plat::gui::keyEventOf(code, QEvent::KeyPress);
        EXPECT_EQ(plat::gui::keyCodeOf(*e), code) << code;
    }
}

// Text in the program's code page must come back byte for byte after a trip through QString; a
// character the code page lacks, such as the euro sign, becomes "?".
TEST(Keys, OemTextCrossesTheGuiEdge) {
    const std::string oem = "M\x81nchen \x84\x94\x81\xE1";  // München äöüß in CP850
    const QString shown = plat::gui::oemToQString(oem);
    EXPECT_EQ(shown, QString::fromUtf8("München äöüß"));
    EXPECT_EQ(plat::gui::qStringToOem(shown), oem);
    EXPECT_EQ(plat::gui::qStringToOem(QString::fromUtf8("€")), "?");
}

}  // namespace
