/*
 * Drives the XBPGET entry field in a real Qt dialog and checks what it shows, marks, passes on and
 * writes back. sendKey turns one of the program's key codes into the Qt key event a keyboard would
 * send, and pump then hands every waiting event through APPEVENT to its target, so each key is
 * fully handled before the next is sent. The EntryField fixture makes a fresh dialog per test, and
 * makeField links a field to a Value variable, sets its picture and records every code the field
 * hands to its keyboard callback. The KeyCase rows all run through one parameterized test; the
 * other tests cover clipboard, mouse, program-wide insert mode and value transfer.
 */
#include "common/xbpget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/gui/clipboard.h"
#include "platform/gui/events.h"
#include "platform/gui/keys.h"
#include "platform/gui/window.h"
#include "platform/value/runtime.h"
#include "platform/value/runtimeset.h"

namespace vok {
namespace {

using plat::Date;
using plat::Marked;
using plat::Value;

// The Qt key event a keyboard sends for one of the program's key codes.
void sendKey(QWidget* w, int code) {
    // Flags are peeled off largest first, Ctrl, then Alt, then Shift, so the code is read as those
    // flags over a remainder that names the key.
    Qt::KeyboardModifiers m;
    int rest = code;
    if (rest >= plat::KEY_CTRL_FLAG) rest -= plat::KEY_CTRL_FLAG, m |= Qt::ControlModifier;
    if (rest >= plat::KEY_ALT_FLAG) rest -= plat::KEY_ALT_FLAG, m |= Qt::AltModifier;
    if (rest >= plat::KEY_SHIFT_FLAG) rest -= plat::KEY_SHIFT_FLAG, m |= Qt::ShiftModifier;
    Qt::Key key = Qt::Key_unknown;
    QString text;
    // A remainder at or above KEY_VK is a virtual-key number, taken as its offset from KEY_VK.
    if (rest >= plat::KEY_VK) {
        const int vk = rest - plat::KEY_VK;
        // Virtual-key numbers of the paging, arrow, Insert and Delete keys with their Qt keys.
        static const std::pair<int, Qt::Key> kVk[] = {
            {33, Qt::Key_PageUp}, {34, Qt::Key_PageDown}, {35, Qt::Key_End},   {36, Qt::Key_Home},
            {37, Qt::Key_Left},   {38, Qt::Key_Up},       {39, Qt::Key_Right}, {40, Qt::Key_Down},
            {45, Qt::Key_Insert}, {46, Qt::Key_Delete}};
        for (const auto& [v, k] : kVk) {
            if (v == vk) key = k;
        }
        // Virtual keys 112 to 123 are F1 to F12: 113 gives Key_F1 + 1, which is F2.
        if (vk >= 112 && vk < 124) key = static_cast<Qt::Key>(Qt::Key_F1 + (vk - 112));
        // Letter virtual keys equal their upper-case ASCII code, as Qt's letter keys do, so 'P'
        // maps straight to Qt::Key_P.
        if (vk >= 'A' && vk <= 'Z') key = static_cast<Qt::Key>(vk);
    } else if (rest == 127 && (m & Qt::ControlModifier)) {
        key = Qt::Key_Backspace;
    } else if (rest == plat::KEY_BS) {
        key = Qt::Key_Backspace;
    } else if (rest == plat::KEY_TAB) {
        key = Qt::Key_Tab;
    } else if (rest == plat::KEY_ENTER) {
        key = Qt::Key_Return;
    } else if (rest == plat::KEY_ESC) {
        key = Qt::Key_Escape;
    } else if (rest >= 1 && rest <= 26) {
        key = static_cast<Qt::Key>(Qt::Key_A + rest - 1);
        m |= Qt::ControlModifier;
        text = QString(QChar(rest));
    } else {
        // A character: its OEM code shown as Unicode, as the keyboard would type it.
        text = QString::fromStdString(std::string(1, static_cast<char>(rest)));
        static const std::pair<int, char16_t> kOem[] = {
            {0x84, u'ä'}, {0x94, u'ö'}, {0x81, u'ü'}, {0x8E, u'Ä'}, {0xE1, u'ß'}};
        for (const auto& [oem, u] : kOem) {
            if (oem == rest) text = QString(QChar(u));
        }
        // Qt names a Latin-1 key by its upper-case character (Key_Adiaeresis is 0xC4).
        const QChar up = text.at(0).toUpper();
        // 'x' gives Key_X; a character whose upper case lies above 0xFF goes as Key_unknown with
        // only its text.
        key = static_cast<Qt::Key>(up.unicode() < 0x100 ? int(up.unicode()) : int(Qt::Key_unknown));
    }
    // Click sends a press and then a release.
    QTest::sendKeyEvent(QTest::Click, w, key, text, m);
}

// Hands every waiting event to its target, as a dialog loop does.
void pump() {
    // Reads events until APPEVENT reports none within its 0.5 wait; an event without a target
    // window is dropped.
    for (;;) {
        Value mp1, mp2;
        plat::Window* target = nullptr;
        const int ev = plat::APPEVENT(mp1, mp2, target, 0.5);
        if (ev == plat::EVT_NONE) break;
        if (target) target->handleEvent(ev, mp1, mp2);
    }
}

class EntryField : public ::testing::Test {
  protected:
    // The GUI is set up once for all tests of the suite.
    static void SetUpTestSuite() { plat::initGui(); }

    void SetUp() override {
        // Every test starts in overstrike mode, whatever the test before left.
        plat::setInsertMode(false);
        // Each test gets a fresh dialog on the desktop, created and shown before any field is
        // added.
        dlg_ = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), plat::APPDESKTOP(),
                                              plat::Pos{100, 100}, plat::Size{420, 200});
        dlg_->create();
        dlg_->show();
    }

    void TearDown() override {
        // Insert mode is program-wide and tests switch it, so it is reset here as well.
        dlg_->destroy();
        plat::setInsertMode(false);
    }

    // Properties are set before create(); the link refers to var, which must outlive the field.
    // SETDATA then loads var into the buffer, and y lets several fields stack in one dialog.
    XBPGET* makeField(Value& var, std::optional<std::string> picture, int y = 10) {
        auto* f = dlg_->drawingArea()->add<XBPGET>(plat::Pos{10, y}, plat::Size{380, 20});
        f->Picture = std::move(picture);
        f->dataLink = linkTo(var);
        f->keyboardCallback = [this](int k) { passed_.push_back(k); };
        f->create();
        f->SETDATA();
        return f;
    }

    // The events are pumped after each key, so one key is handled fully before the next is sent.
    void keys(XBPGET* f, const std::vector<int>& codes) {
        for (int code : codes) {
            sendKey(f->widget(), code);
            pump();
        }
    }

    std::unique_ptr<plat::Dialog> dlg_;
    // Codes the fields handed to their keyboard callbacks, in order.
    std::vector<int> passed_;
};

// One row of the key table: a field, the cursor placed with Right from Home, keys, and what the
// field then shows, marks and passes on.
struct KeyCase {
    const char* what;
    Value value;
    std::optional<std::string> picture;
    bool insert;
    bool editable;
    // 1-based position, reached from Home with start - 1 presses of Right.
    int start;
    std::vector<int> keys;
    std::string buffer;
    // The rows expect {n, n} for a caret and {n, n + 1} for the character under the cursor in
    // overstrike.
    Marked mark;
    std::vector<int> passed;
    std::optional<std::string> clipboard = std::nullopt;  // set before the keys
};

// Lets gtest name a failing row by its description.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

// Fixture and parameter in one class, so TEST_P gets the dialog and makeField.
class KeyTable : public EntryField, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, Key) {
    const KeyCase& c = GetParam();
    Value var = c.value;
    XBPGET* f = makeField(var, c.picture);
    // Editability and insert mode are set after makeField, whose SETDATA ran in overstrike.
    f->setEditable(c.editable);
    plat::setInsertMode(c.insert);
    f->HOME();
    // Start 4 sends Right three times.
    for (int i = 1; i < c.start; ++i) keys(f, {plat::KEY_RIGHT});
    // The clipboard is set after the cursor is placed, so the placing keys cannot touch it.
    if (c.clipboard) plat::clipboardSetText(*c.clipboard);
    // Anything passed on while placing the cursor is forgotten; only c.keys count.
    passed_.clear();

    keys(f, c.keys);

    EXPECT_EQ(f->editBuffer(), c.buffer);
    EXPECT_EQ(f->queryMarked(), c.mark)
        << "marked {" << f->queryMarked().start << ", " << f->queryMarked().end << "}";
    EXPECT_EQ(passed_, c.passed);
    EXPECT_EQ(plat::insertMode(), c.insert) << "only Insert switches the flag";
    EXPECT_EQ(var, c.value) << "keys never write the variable";
}

using namespace plat;  // key names in the table

// 13 letters and no blanks: a full field, in which insert has no room.
const Value k13 = std::string("ABCDEFGHIJKLM");
// Three words and five trailing blanks, also 13 characters wide.
const Value kWords = std::string("AB CD EF     ");
// The "@!" picture upper-cases every character typed or pasted.
const std::optional<std::string> kUpper = "@!";
const std::optional<std::string> kNone = std::nullopt;

// With insert on, x and y typed at 4 of "ABC   " push the blanks right and one falls off the end,
// giving "ABCXY " with the caret at 6. In the date row "x" is refused and "15" overwrites the day;
// the cursor then skips the point and rests on 4. Backspace at 3 removes B and pads a blank at the
// end. Ctrl+Backspace from 7, the start of EF, removes "CD " and leaves the caret at 4.
INSTANTIATE_TEST_SUITE_P(
    Editing, KeyTable,
    ::testing::Values(
        KeyCase{"typing inserts upper case and leaves a caret",
                std::string("abc   "),
                kUpper,
                true,
                true,
                4,
                {'x', 'y'},
                "ABCXY ",
                {6, 6},
                {}},
        KeyCase{"typing overwrites and marks the next character",
                std::string("ABCDEF"),
                kUpper,
                false,
                true,
                2,
                {'x'},
                "AXCDEF",
                {3, 4},
                {}},
        KeyCase{"an umlaut is upper-cased",
                std::string("    "),
                kUpper,
                false,
                true,
                1,
                {0x84},
                "\x8e   ",
                {2, 3},
                {}},
        KeyCase{"no picture keeps the case",
                std::string("    "),
                kNone,
                true,
                true,
                1,
                {'a'},
                "a   ",
                {2, 2},
                {}},
        KeyCase{"a date takes digits only",
                Date::fromYmd(2024, 2, 1),
                "99.99.9999",
                false,
                true,
                1,
                {'x', '1', '5'},
                "15.02.2024",
                {4, 5},
                {}},
        KeyCase{"backspace", k13, kUpper, true, true, 3, {KEY_BS}, "ACDEFGHIJKLM ", {2, 2}, {}},
        KeyCase{"Ctrl+T deletes the word right",
                kWords,
                kUpper,
                true,
                true,
                1,
                {KEY_CTRL_T},
                "CD EF        ",
                {1, 1},
                {}},
        KeyCase{"Ctrl+Y deletes to the end",
                kWords,
                kUpper,
                true,
                true,
                3,
                {KEY_CTRL_Y},
                "AB           ",
                {3, 3},
                {}},
        KeyCase{"Ctrl+Backspace deletes the word left",
                kWords,
                kUpper,
                true,
                true,
                7,
                {KEY_CTRL_BS},
                "AB EF        ",
                {4, 4},
                {}},
        KeyCase{"Ctrl+U brings back the value",
                k13,
                kUpper,
                false,
                true,
                1,
                {'x', 'y', KEY_CTRL_U},
                "ABCDEFGHIJKLM",
                {1, 2},
                {}},
        KeyCase{"Insert into a full field is refused",
                k13,
                kUpper,
                true,
                true,
                2,
                {'x'},
                "ABCDEFGHIJKLM",
                {2, 2},
                {}}));

// In k13 positions run 1 to 13 and 14 lies just behind the last character, so Shift+End from 5
// marks {5, 14}. In kWords the text ends at 8, so End goes to 9; Ctrl+Right twice reaches EF at 7,
// and Ctrl+Left goes back to CD at 4. Home in overstrike gives {1, 2}, the first character marked.
INSTANTIATE_TEST_SUITE_P(
    Cursor, KeyTable,
    ::testing::Values(
        KeyCase{"Right and Left",
                k13,
                kUpper,
                true,
                true,
                1,
                {KEY_RIGHT, KEY_RIGHT, KEY_LEFT},
                "ABCDEFGHIJKLM",
                {2, 2},
                {}},
        KeyCase{"Ctrl+Right and Ctrl+Left",
                kWords,
                kUpper,
                true,
                true,
                1,
                {KEY_CTRL_RIGHT, KEY_CTRL_RIGHT, KEY_CTRL_LEFT},
                "AB CD EF     ",
                {4, 4},
                {}},
        KeyCase{"End goes behind the text",
                kWords,
                kUpper,
                true,
                true,
                1,
                {KEY_END},
                "AB CD EF     ",
                {9, 9},
                {}},
        KeyCase{"Home", kWords, kUpper, false, true, 6, {KEY_HOME}, "AB CD EF     ", {1, 2}, {}},
        KeyCase{"Shift+Right three times from a caret at 2",
                k13,
                kUpper,
                true,
                true,
                2,
                {KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_RIGHT},
                "ABCDEFGHIJKLM",
                {2, 5},
                {}},
        KeyCase{"then Shift+Left",
                k13,
                kUpper,
                true,
                true,
                2,
                {KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_LEFT},
                "ABCDEFGHIJKLM",
                {4, 5},
                {}},
        KeyCase{"Shift+End from a caret at 5",
                k13,
                kUpper,
                true,
                true,
                5,
                {KEY_SH_END},
                "ABCDEFGHIJKLM",
                {5, 14},
                {}},
        KeyCase{"then Shift+Home",
                k13,
                kUpper,
                true,
                true,
                5,
                {KEY_SH_END, KEY_SH_HOME},
                "ABCDEFGHIJKLM",
                {1, 14},
                {}},
        KeyCase{"Shift+Left at the start stays",
                k13,
                kUpper,
                true,
                true,
                1,
                {KEY_SH_LEFT},
                "ABCDEFGHIJKLM",
                {1, 1},
                {}}));

// Delete removes the character at 3 or, with three marked, C to E, and blanks fill the end. Paste
// without a mark overwrites as many characters as the clipboard holds: ten from 2 replace B to K,
// leaving the caret at 12. With a mark only the marked count is used: three marked take "012" and
// put the caret at 6. At 12 of a full field only "12" fits and the caret goes to 14. A pasted tab
// is not written but goes to the callback, so "x\ty" writes XY.
INSTANTIATE_TEST_SUITE_P(
    Clipboard, KeyTable,
    ::testing::Values(KeyCase{"Delete without a mark",
                              k13,
                              kUpper,
                              true,
                              true,
                              3,
                              {KEY_DEL},
                              "ABDEFGHIJKLM ",
                              {3, 3},
                              {}},
                      KeyCase{"Delete with the overstrike mark",
                              k13,
                              kUpper,
                              false,
                              true,
                              3,
                              {KEY_DEL},
                              "ABDEFGHIJKLM ",
                              {3, 4},
                              {}},
                      KeyCase{"Delete with 3 to 5 marked",
                              k13,
                              kUpper,
                              true,
                              true,
                              3,
                              {KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_DEL},
                              "ABFGHIJKLM   ",
                              {3, 3},
                              {}},
                      KeyCase{"Shift+Delete cuts the marked characters",
                              k13,
                              kUpper,
                              true,
                              true,
                              3,
                              {KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_DEL},
                              "ABFGHIJKLM   ",
                              {3, 3},
                              {},
                              "x"},
                      KeyCase{"paste without a mark overwrites from the cursor",
                              k13,
                              kUpper,
                              true,
                              true,
                              2,
                              {KEY_SH_INS},
                              "A0123456789LM",
                              {12, 12},
                              {},
                              "0123456789"},
                      KeyCase{"paste into 3 to 5 marked overwrites those only",
                              k13,
                              kUpper,
                              true,
                              true,
                              3,
                              {KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_INS},
                              "AB012FGHIJKLM",
                              {6, 6},
                              {},
                              "0123456789"},
                      KeyCase{"paste into 3 and 4 marked overwrites those two only",
                              k13,
                              kUpper,
                              true,
                              true,
                              3,
                              {KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_INS},
                              "AB01EFGHIJKLM",
                              {5, 5},
                              {},
                              "0123456789"},
                      KeyCase{"paste of an empty clipboard changes nothing",
                              k13,
                              kUpper,
                              true,
                              true,
                              2,
                              {KEY_SH_INS},
                              "ABCDEFGHIJKLM",
                              {2, 2},
                              {},
                              ""},
                      KeyCase{"paste upper-cases through the picture",
                              k13,
                              kUpper,
                              false,
                              true,
                              1,
                              {KEY_SH_INS},
                              "XYZDEFGHIJKLM",
                              {4, 5},
                              {},
                              "xyz"},
                      KeyCase{"a tab in the pasted text reaches the callback",
                              k13,
                              kUpper,
                              false,
                              true,
                              1,
                              {KEY_SH_INS},
                              "XYCDEFGHIJKLM",
                              {3, 4},
                              {KEY_TAB},
                              "x\ty"},
                      KeyCase{"paste at the end of a full field stops there",
                              k13,
                              kUpper,
                              true,
                              true,
                              12,
                              {KEY_SH_INS},
                              "ABCDEFGHIJK12",
                              {14, 14},
                              {},
                              "1234"}));

// A number without picture shows as "        12.50", right-aligned in 13 characters. Enter at
// position 1 goes to the callback; past position 1 an editable field blanks the digits and keeps
// the point, a non-editable one changes nothing, and neither passes it on. "4", "2" and a comma
// give 42.00 with the cursor on the first decimal at 12; "4", a point and "5" give 4.50 with the
// cursor at 13. In a text field a comma is a plain character.
INSTANTIATE_TEST_SUITE_P(Numbers, KeyTable,
                         ::testing::Values(KeyCase{"Enter at position 1 reaches the callback",
                                                   12.5,
                                                   kNone,
                                                   false,
                                                   true,
                                                   1,
                                                   {KEY_ENTER},
                                                   "        12.50",
                                                   {1, 2},
                                                   {KEY_ENTER}},
                                           KeyCase{"Enter past position 1 clears the rest",
                                                   12.5,
                                                   kNone,
                                                   true,
                                                   true,
                                                   3,
                                                   {KEY_ENTER},
                                                   "          .  ",
                                                   {3, 3},
                                                   {}},
                                           KeyCase{"Enter past position 1 not editable",
                                                   12.5,
                                                   kNone,
                                                   true,
                                                   false,
                                                   3,
                                                   {KEY_ENTER},
                                                   "        12.50",
                                                   {3, 3},
                                                   {}},
                                           KeyCase{"a comma jumps to the decimals",
                                                   12.5,
                                                   kNone,
                                                   false,
                                                   true,
                                                   1,
                                                   {'4', '2', ','},
                                                   "        42.00",
                                                   {12, 13},
                                                   {}},
                                           KeyCase{"a point jumps to the decimals",
                                                   12.5,
                                                   kNone,
                                                   false,
                                                   true,
                                                   1,
                                                   {'4', '.', '5'},
                                                   "         4.50",
                                                   {13, 14},
                                                   {}},
                                           KeyCase{"a comma also when not editable",
                                                   12.5,
                                                   kNone,
                                                   false,
                                                   false,
                                                   9,
                                                   {','},
                                                   "         0.00",
                                                   {12, 13},
                                                   {}},
                                           KeyCase{"Enter in a text field reaches the callback",
                                                   k13,
                                                   kUpper,
                                                   true,
                                                   true,
                                                   3,
                                                   {KEY_ENTER},
                                                   "ABCDEFGHIJKLM",
                                                   {3, 3},
                                                   {KEY_ENTER}},
                                           KeyCase{"a comma in a text field is a character",
                                                   std::string("    "),
                                                   kUpper,
                                                   true,
                                                   true,
                                                   1,
                                                   {','},
                                                   ",   ",
                                                   {2, 2},
                                                   {}}));

// Dialog and navigation keys leave buffer and cursor alone and reach the callback with their own
// codes. Codes 3, 22 and 24 are Ctrl+C, Ctrl+V and Ctrl+X; sendKey sends them as Ctrl with a
// letter, and the buffer stays as it was though the clipboard holds "zz".
INSTANTIATE_TEST_SUITE_P(
    PassedOn, KeyTable,
    ::testing::Values(KeyCase{"dialog keys reach the callback with their codes",
                              k13,
                              kUpper,
                              true,
                              true,
                              3,
                              {KEY_TAB, KEY_ESC, KEY_UP, KEY_DOWN, KEY_PGDN, KEY_F2, KEY_F3, KEY_F4,
                               KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_ALT_P},
                              "ABCDEFGHIJKLM",
                              {3, 3},
                              {KEY_TAB, KEY_ESC, KEY_UP, KEY_DOWN, KEY_PGDN, KEY_F2, KEY_F3, KEY_F4,
                               KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_ALT_P}},
                      KeyCase{"Ctrl+C, Ctrl+V and Ctrl+X are passed on",
                              k13,
                              kUpper,
                              true,
                              true,
                              3,
                              {3, 22, 24},
                              "ABCDEFGHIJKLM",
                              {3, 3},
                              {3, 22, 24},
                              "zz"}));

// Without editability typing, deleting, cutting and pasting leave the buffer as it was and pass
// nothing on, while cursor and selection keys work as in an editable field: Right, End and Left in
// overstrike end on 13 with the mark {13, 14}.
INSTANTIATE_TEST_SUITE_P(NotEditable, KeyTable,
                         ::testing::Values(KeyCase{"editing keys change nothing and pass nothing",
                                                   k13,
                                                   kUpper,
                                                   true,
                                                   false,
                                                   3,
                                                   {'x', KEY_BS, KEY_DEL, KEY_SH_DEL, KEY_SH_INS,
                                                    KEY_CTRL_T, KEY_CTRL_Y, KEY_CTRL_BS},
                                                   "ABCDEFGHIJKLM",
                                                   {3, 3},
                                                   {},
                                                   "pasted"},
                                           KeyCase{"cursor keys still work",
                                                   k13,
                                                   kUpper,
                                                   false,
                                                   false,
                                                   3,
                                                   {KEY_RIGHT, KEY_END, KEY_LEFT},
                                                   "ABCDEFGHIJKLM",
                                                   {13, 14},
                                                   {}},
                                           KeyCase{"selection keys still work",
                                                   k13,
                                                   kUpper,
                                                   true,
                                                   false,
                                                   3,
                                                   {KEY_SH_RIGHT, KEY_SH_RIGHT},
                                                   "ABCDEFGHIJKLM",
                                                   {3, 5},
                                                   {}}));

TEST_F(EntryField, CopyAndCutReachTheClipboard) {
    Value var = std::string("ABCDEFGHIJKLM");
    XBPGET* f = makeField(var, "@!");
    // Copying works even when the field is not editable.
    f->setEditable(false);
    plat::setInsertMode(true);
    f->HOME();
    // From 2, two Shift+Right mark B and C, and Ctrl+Insert copies them.
    keys(f, {KEY_RIGHT, KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_CTRL_INS});
    EXPECT_EQ(plat::clipboardGetText(), std::optional<std::string>("BC"));
    EXPECT_EQ(f->editBuffer(), "ABCDEFGHIJKLM");
    EXPECT_EQ(f->queryMarked(), (Marked{4, 4})) << "the caret mark follows the copy";

    // Now editable, three characters from 2 are cut to the clipboard and the rest moves left.
    f->setEditable(true);
    f->HOME();
    keys(f, {KEY_RIGHT, KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_RIGHT, KEY_SH_DEL});
    EXPECT_EQ(plat::clipboardGetText(), std::optional<std::string>("BCD"));
    EXPECT_EQ(f->editBuffer(), "AEFGHIJKLM   ");
    EXPECT_EQ(f->GETPOS(), 2);

    // With an empty range Shift+Delete deletes under the cursor and copies nothing.
    plat::clipboardSetText("kept");
    // The cursor is still at 2, where E now stands, so E is deleted.
    keys(f, {KEY_SH_DEL});
    EXPECT_EQ(plat::clipboardGetText(), std::optional<std::string>("kept"));
    EXPECT_EQ(f->editBuffer(), "AFGHIJKLM    ");
}

TEST_F(EntryField, PasteInInsertModeLeavesInsertModeOn) {
    Value var = std::string("ABCDEF");
    XBPGET* f = makeField(var, "@!");
    plat::setInsertMode(true);
    plat::clipboardSetText("12");
    f->HOME();
    // Paste overwrites from the cursor even in insert mode: "12" replaces A and B, and the caret
    // goes behind them to 3.
    keys(f, {KEY_SH_INS});
    EXPECT_TRUE(plat::insertMode());
    EXPECT_EQ(f->editBuffer(), "12CDEF");
    EXPECT_EQ(f->queryMarked(), (Marked{3, 3}));
}

TEST_F(EntryField, InsertSwitchesEveryField) {
    Value a = std::string("AAAA");
    Value b = std::string("BBB ");
    XBPGET* fa = makeField(a, "@!", 10);
    XBPGET* fb = makeField(b, "@!", 40);
    ASSERT_FALSE(plat::insertMode());
    // Insert pressed in one field flips the mode for every field.
    keys(fa, {KEY_INS});
    EXPECT_TRUE(plat::insertMode());
    fb->HOME();
    keys(fb, {'x'});
    EXPECT_EQ(fb->editBuffer(), "XBBB") << "the other field inserts too";
    EXPECT_EQ(fb->queryMarked(), (Marked{2, 2}));

    // A field made later starts in the mode last set.
    Value c = std::string("CC");
    XBPGET* fc = makeField(c, "@!", 70);
    // c is made while insert mode is on and shows a caret, not a character mark.
    EXPECT_EQ(fc->queryMarked(), (Marked{1, 1}));
    keys(fc, {KEY_INS});
    EXPECT_FALSE(plat::insertMode());
    fa->SETDATA();
    // SETDATA redraws a's mark in the mode now set, overstrike.
    EXPECT_EQ(fa->queryMarked(), (Marked{1, 2}));
}

TEST_F(EntryField, MouseReleasePlacesTheCursor) {
    Value var = std::string("ABCDEFGHIJKLM");
    XBPGET* f = makeField(var, "@!");
    for (const bool insert : {false, true}) {
        plat::setInsertMode(insert);
        f->HOME();
        // End first, so the click has to move the cursor back.
        keys(f, {KEY_END});
        // A click at the left edge puts the cursor in front of the first character.
        QTest::mouseClick(f->widget(), Qt::LeftButton, {}, QPoint(2, 10));
        pump();
        EXPECT_EQ(f->GETPOS(), 1);
        // The mark after the click follows the mode: a caret in insert, the first character in
        // overstrike.
        EXPECT_EQ(f->queryMarked(), insert ? (Marked{1, 1}) : (Marked{1, 2})) << insert;
    }
}

// A click into the blanks behind the text puts the cursor right after its last character, so that
// what is typed there follows the text without blanks in front; a click into the text stays.
TEST_F(EntryField, ClickBehindTheTextLandsAfterItsLastCharacter) {
    struct Case {
        const char* text;
        int x;  // where the click lands, in pixels from the field's left edge
        int pos;
        const char* typed;
        const char* overstrike;  // shown after typing, in overstrike and in insert mode
        const char* insert;
    } cases[] = {
        {"", 190, 1, "FA", "FA           ", "FA           "},
        {"", 370, 1, "FA", "FA           ", "FA           "},
        {"AB", 190, 3, "C", "ABC          ", "ABC          "},
        {"AB", 2, 1, "C", "CB           ", "CAB          "},
    };
    for (const bool insert : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x) +
                         (insert ? " insert" : " overstrike"));
            // Every value is padded to 13 characters, so "AB" has 11 blanks behind it; 190 is half
            // the 380-pixel field and 370 near its right edge.
            Value var = plat::PADR(c.text, 13);
            XBPGET* f = makeField(var, "@!");
            plat::setInsertMode(insert);
            QTest::mouseClick(f->widget(), Qt::LeftButton, {}, QPoint(c.x, 10));
            pump();
            EXPECT_EQ(f->GETPOS(), c.pos);
            EXPECT_EQ(f->queryMarked(),
                      insert ? (Marked{c.pos, c.pos}) : (Marked{c.pos, c.pos + 1}));
            // Each byte goes through unsigned char so a byte above 0x7F gives a positive key code.
            for (const char* k = c.typed; *k; ++k) keys(f, {static_cast<unsigned char>(*k)});
            const std::string shown = insert ? c.insert : c.overstrike;
            EXPECT_EQ(f->editBuffer(), shown);
            // GETDATA gives the same text as the buffer.
            EXPECT_EQ(f->GETDATA().text(), shown);
            // The field is destroyed so the next case makes a new one at the same place.
            f->destroy();
        }
    }
}

// Values and the linked variable.

TEST_F(EntryField, SetDataWithAnEmptyValueShowsTheVariable) {
    Value var = std::string("C:\\VOKDATEN\\");
    XBPGET* f = makeField(var, "@!");
    // Empty here covers NIL, "", blanks, 0, an empty date and false.
    for (const Value& empty :
         {Value(), Value(""), Value("   "), Value(0), Value(Date()), Value(false)}) {
        // The buffer is set to "x" first, so only a reload from the variable can bring its text
        // back.
        f->SETEDITBUFFER("x");
        f->SETDATA(empty);
        EXPECT_EQ(f->editBuffer(), "C:\\VOKDATEN\\");
    }
}

TEST_F(EntryField, SetDataShowsAValueButWritesNothing) {
    Value var = std::string(80, ' ');
    XBPGET* f = makeField(var, "@!");
    f->SETDATA(Value("d:\\daten\\filiale1\\"));
    // The picture upper-cases the 18 characters, and the 62 blanks pad them to the variable's 80.
    EXPECT_EQ(f->editBuffer(), "D:\\DATEN\\FILIALE1\\" + std::string(62, ' '));
    EXPECT_EQ(var, Value(std::string(80, ' ')));
    // GETDATA writes the buffer into var and returns it.
    EXPECT_EQ(f->GETDATA(), Value("D:\\DATEN\\FILIALE1\\" + std::string(62, ' ')));
    EXPECT_EQ(var, Value("D:\\DATEN\\FILIALE1\\" + std::string(62, ' ')));
}

TEST_F(EntryField, BufferLengthIsTheValuesWidth) {
    // The given bufferLength, 10 and then 80, is replaced by the width of the linked value, 80 and
    // then 6.
    for (const auto& [given, width] : {std::pair{10, 80}, std::pair{80, 6}}) {
        Value var = std::string(static_cast<std::size_t>(width), 'A');
        auto* f = dlg_->drawingArea()->add<XBPGET>(plat::Pos{10, 10}, plat::Size{300, 20});
        f->Picture = "@!";
        f->dataLink = linkTo(var);
        f->bufferLength = given;
        f->create();
        EXPECT_EQ(f->bufferLength, width) << "given " << given;
        // A longer value is cut to the buffer width: of 100 B only the width shows.
        f->SETDATA(Value(std::string(100, 'B')));
        EXPECT_EQ(f->editBuffer(), std::string(static_cast<std::size_t>(width), 'B'));
    }
}

TEST_F(EntryField, UndoGoesBackToTheCreationValue) {
    Value var = std::string("ALT ");
    XBPGET* f = makeField(var, "@!");
    f->SETDATA(Value("NEU "));
    EXPECT_EQ(f->editBuffer(), "NEU ");
    // Ctrl+U returns to "ALT ", the value at creation, not to what SETDATA last showed, and writes
    // nothing into var.
    keys(f, {KEY_CTRL_U});
    EXPECT_EQ(f->editBuffer(), "ALT ");
    EXPECT_EQ(var, Value("ALT "));
    f->SETDATA(Value("NEU "));
    // UNDO does what Ctrl+U does.
    f->UNDO();
    EXPECT_EQ(f->editBuffer(), "ALT ");
}

TEST_F(EntryField, OnlyNumbersAreRightAligned) {
    Value number = 12.5;
    Value text = std::string("ABC");
    Value date = Date::fromYmd(2024, 1, 31);
    // Only the number gets align 2.
    EXPECT_EQ(makeField(number, std::nullopt)->align, 2);
    EXPECT_EQ(makeField(text, "@!", 40)->align, 0);
    EXPECT_EQ(makeField(date, "99.99.9999", 70)->align, 0);
}

TEST_F(EntryField, GetDataStoresAndReturnsTheValue) {
    Value text = std::string("      ");
    XBPGET* f = makeField(text, "@!");
    // The field was just made in overstrike at position 1, so a, b and c overwrite the first three
    // blanks.
    keys(f, {'a', 'b', 'c'});
    EXPECT_EQ(f->GETDATA(), Value("ABC   "));
    EXPECT_EQ(text, Value("ABC   "));

    Value date = Date::fromYmd(2024, 1, 31);
    XBPGET* g = makeField(date, "99.99.9999", 40);
    // 0102 overwrite day and month of 31.01.2024 from position 1, the point skipped, giving 1
    // February.
    keys(g, {'0', '1', '0', '2'});
    EXPECT_EQ(g->GETDATA(), Value(Date::fromYmd(2024, 2, 1)));
    EXPECT_EQ(date, Value(Date::fromYmd(2024, 2, 1)));
}

// A dialog that keeps its fields as plain edit controls still goes through the picture.
TEST_F(EntryField, ValueTransferThroughTheBaseControlUsesThePicture) {
    Value date = Date::fromYmd(2024, 1, 31);
    // Through the base-class pointer the same field is reached by setData and getData.
    plat::SingleLineEdit* f = makeField(date, "99.99.9999", 40);
    // Digits only are given; the picture puts in the points.
    f->setData("01022024");
    EXPECT_EQ(f->editBuffer(), "01.02.2024");
    EXPECT_EQ(f->getData(), Value(Date::fromYmd(2024, 2, 1)));
    EXPECT_EQ(date, Value(Date::fromYmd(2024, 2, 1)));

    Value text = std::string("      ");
    plat::SingleLineEdit* g = makeField(text, "@!");
    // setData with a value upper-cases and shows it without writing var.
    g->setData("abc");
    EXPECT_EQ(g->editBuffer(), "ABC   ");
    EXPECT_EQ(text, Value("      "));
    text = Value("xyz   ");
    // setData with no argument reloads the buffer from the variable.
    g->setData();
    EXPECT_EQ(g->editBuffer(), "XYZ   ");
    EXPECT_EQ(g->getData(), Value("XYZ   "));
}

TEST_F(EntryField, SetDataShowsTheCaretMark) {
    Value var = std::string("ABCD");
    XBPGET* f = makeField(var, "@!");
    plat::setInsertMode(true);
    f->SETDATA();
    EXPECT_EQ(f->queryMarked(), (Marked{1, 1}));
    plat::setInsertMode(false);
    f->SETDATA();
    EXPECT_EQ(f->queryMarked(), (Marked{1, 2}));
}

TEST_F(EntryField, WithoutADataLinkCreationFails) {
    auto* f = dlg_->drawingArea()->add<XBPGET>(plat::Pos{10, 10}, plat::Size{300, 20});
    f->create();
    // Without dataLink create() ends with status 2.
    EXPECT_EQ(f->status(), 2);
    EXPECT_EQ(f->GETTITLE(), "Eingabe");
    f->SETDATA();  // harmless
    // Nothing was loaded, and GETPOS stays 0.
    EXPECT_EQ(f->GETPOS(), 0);
}

// Where the field draws its first character, in the field's coordinates. QLineEdit scrolls when
// it paints, so the field is painted first.
int firstCharX(QWidget* w) {
    // The cast relies on the widget being a QLineEdit.
    auto* e = static_cast<QLineEdit*>(w);
    e->repaint();
    const QRect cursor = e->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The cursor rectangle's x less the width of the text in front of the cursor gives the first
    // character's x, wherever the cursor is.
    return cursor.x() - e->fontMetrics().horizontalAdvance(e->text().left(e->cursorPosition()));
}

TEST_F(EntryField, HomeAfterEndShowsTheFirstCharacter) {
    // 120 characters, far wider than the 380-pixel field, so End has to scroll.
    Value var = std::string("A") + std::string(119, 'W');
    for (const bool insert : {false, true}) {
        plat::setInsertMode(insert);
        XBPGET* f = makeField(var, "@!");
        f->HOME();
        pump();
        const int unscrolled = firstCharX(f->widget());
        keys(f, {KEY_END});
        EXPECT_LT(firstCharX(f->widget()), unscrolled) << "the end is in view, the start not";
        keys(f, {KEY_HOME});
        EXPECT_EQ(f->GETPOS(), 1);
        // Home must scroll back to where the first character was before End.
        EXPECT_EQ(firstCharX(f->widget()), unscrolled) << (insert ? "insert" : "overstrike");
        f->destroy();
    }
}

}  // namespace
}  // namespace vok
