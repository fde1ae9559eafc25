// keys: the key codes and event numbers of the runtime's event queue.
//
// A keyboard event carries one number: a character is its code in the OEM code page (13 Enter,
// 27 Esc, 9 Tab, 8 Backspace, Ctrl+A..Ctrl+Z 1..26); any other key is 65536 plus its Windows
// virtual-key code. Shift adds 131072 (only to keys that are not characters), Alt 262144 (with
// the key's virtual-key code: Alt+P is 262144 + 65536 + 'P'), Ctrl 524288 (to keys that are not
// control characters: Ctrl+Left, Ctrl+Backspace = 524288 + 127).
#pragma once

namespace plat {

inline constexpr int KEY_VK = 65536;  // base of virtual-key codes
inline constexpr int KEY_SHIFT_FLAG = 131072;
inline constexpr int KEY_ALT_FLAG = 262144;
inline constexpr int KEY_CTRL_FLAG = 524288;

inline constexpr int KEY_GOTO = 1;  // no key of the keyboard: "focus field n"
inline constexpr int KEY_BS = 8;
inline constexpr int KEY_TAB = 9;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_CTRL_T = 20;
inline constexpr int KEY_CTRL_U = 21;
inline constexpr int KEY_CTRL_Y = 25;
inline constexpr int KEY_ESC = 27;
inline constexpr int KEY_SPACE = 32;
inline constexpr int KEY_PGUP = 65569;
inline constexpr int KEY_PGDN = 65570;
inline constexpr int KEY_END = 65571;
inline constexpr int KEY_HOME = 65572;
inline constexpr int KEY_LEFT = 65573;
inline constexpr int KEY_UP = 65574;
inline constexpr int KEY_RIGHT = 65575;
inline constexpr int KEY_DOWN = 65576;
inline constexpr int KEY_INS = 65581;
inline constexpr int KEY_DEL = 65582;
inline constexpr int KEY_F1 = 65648;
inline constexpr int KEY_F2 = 65649;
inline constexpr int KEY_F3 = 65650;
inline constexpr int KEY_F4 = 65651;
inline constexpr int KEY_F5 = 65652;
inline constexpr int KEY_F6 = 65653;
inline constexpr int KEY_F7 = 65654;
inline constexpr int KEY_F8 = 65655;
inline constexpr int KEY_F9 = 65656;
inline constexpr int KEY_F10 = 65657;
inline constexpr int KEY_F11 = 65658;
inline constexpr int KEY_F12 = 65659;
inline constexpr int KEY_SH_TAB = 131081;
inline constexpr int KEY_SH_END = 196643;
inline constexpr int KEY_SH_HOME = 196644;
inline constexpr int KEY_SH_LEFT = 196645;
inline constexpr int KEY_SH_UP = 196646;
inline constexpr int KEY_SH_RIGHT = 196647;
inline constexpr int KEY_SH_DOWN = 196648;
inline constexpr int KEY_SH_INS = 196653;
inline constexpr int KEY_SH_DEL = 196654;
inline constexpr int KEY_ALT_P = 327760;
inline constexpr int KEY_CTRL_BS = 524415;
inline constexpr int KEY_CTRL_LEFT = 589861;
inline constexpr int KEY_CTRL_RIGHT = 589863;
inline constexpr int KEY_CTRL_INS = 589869;

// Event numbers the program sees.
inline constexpr int EVT_NONE = 0;  // APPEVENT's result when the time-out ran out
inline constexpr int EVT_KEYBOARD = 1048580;
inline constexpr int EVT_LBUTTON_DBLCLICK = 1048592;
inline constexpr int EVT_CLOSE = 1048632;
inline constexpr int EVT_QUIT = 1048633;
inline constexpr int EVT_USER = 134217728;
inline constexpr int EVT_FOLDER_MARKED = EVT_USER + 100;

// Event numbers the platform uses between its widgets and handleEvent. A dialog loop hands
// them to their target like any other event; it never needs to know them.
inline constexpr int EVT_KEYUP = 1049001;          // key release, re-delivered to the widget
inline constexpr int EVT_ACTIVATE = 1049002;       // push button pressed, menu item chosen (mp1)
inline constexpr int EVT_LBUTTON_UP = 1049003;     // left button released over a control
inline constexpr int EVT_LBUTTON_CLICK = 1049004;  // left-button click on a control
inline constexpr int EVT_ITEM_MARKED = 1049005;    // list/combo/tree item marked (mp1 index)
inline constexpr int EVT_ITEM_SELECTED = 1049006;  // list/combo/tree item selected (mp1 index)
inline constexpr int EVT_SELECTED = 1049007;       // check box toggled (mp1 new state)
inline constexpr int EVT_INVOKE = 1049008;         // a platform action queued for handleEvent

}  // namespace plat
