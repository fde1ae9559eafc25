// Qt key events <-> the program's key codes, and the OEM edge of the GUI.
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/gui/internal.h"
#include "platform/gui/keys.h"

namespace plat::gui {
namespace {

struct VkKey {
    int vk;
    Qt::Key key;
};

// Keys whose virtual-key code is not covered by the F-key, letter or digit ranges. vkOf and
// keyOfVk both scan this table first.
constexpr VkKey kVk[] = {
    {3, Qt::Key_Cancel},       {12, Qt::Key_Clear},  {19, Qt::Key_Pause}, {33, Qt::Key_PageUp},
    {34, Qt::Key_PageDown},    {35, Qt::Key_End},    {36, Qt::Key_Home},  {37, Qt::Key_Left},
    {38, Qt::Key_Up},          {39, Qt::Key_Right},  {40, Qt::Key_Down},  {44, Qt::Key_Print},
    {45, Qt::Key_Insert},      {46, Qt::Key_Delete}, {93, Qt::Key_Menu},  {144, Qt::Key_NumLock},
    {145, Qt::Key_ScrollLock},
};

// Qt's letter and digit keys already equal their ASCII codes, which are also their virtual-key
// codes, so they pass through unchanged. F1..F24 become 112..135 (F5 gives 116, so KEY_F5 = 65536
// + 116). 0 means the key has no code.
int vkOf(int key) {
    for (const auto& v : kVk)
        if (v.key == key) return v.vk;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // 'A'..'Z'
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;  // '0'..'9'
    return 0;
}

// Reverse of vkOf, plus Backspace, Tab, Return, Esc and Space. vkOf never yields these because
// keyCodeOf sends them as characters, but a posted code can still name them. Anything else gives
// Key_unknown.
int keyOfVk(int vk) {
    for (const auto& v : kVk)
        if (v.vk == vk) return v.key;
    if (vk >= 112 && vk < 112 + 24) return Qt::Key_F1 + (vk - 112);
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
    if (vk == 8) return Qt::Key_Backspace;
    if (vk == 9) return Qt::Key_Tab;
    if (vk == 13) return Qt::Key_Return;
    if (vk == 27) return Qt::Key_Escape;
    if (vk == 32) return Qt::Key_Space;
    return Qt::Key_unknown;
}

// keyCodeOf turns these keys, pressed alone, into code 0.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Mode_switch:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The order matters. Literal '&' is doubled first so that only '~' becomes Qt's mnemonic marker:
// "A & ~B" gives "A && &B". With the steps swapped, the marker would be doubled too.
QString mnemonicText(const std::string& caption) {
    QString s = QString::fromStdString(caption);
    s.replace('&', "&&");
    s.replace('~', '&');
    return s;
}

char32_t unicodeOf(unsigned char oem) { return oemToUnicode(oem); }

int oemCode(char32_t u) { return unicodeToOem(u); }

QString oemToQString(std::string_view oem) {
    QString s;
    s.reserve(static_cast<qsizetype>(oem.size()));
    // Every CP850 character lies in the basic plane.
    for (unsigned char c : oem) s.append(QChar(static_cast<char16_t>(oemToUnicode(c))));
    return s;
}

std::string qStringToOem(const QString& s) {
    std::string out;
    out.reserve(static_cast<size_t>(s.size()));
    // Characters outside the basic plane count as one; any without an OEM code become '?'.
    for (const char32_t u : s.toUcs4()) {
        const int c = unicodeToOem(u);
        out.push_back(static_cast<char>(c < 0 ? '?' : c));
    }
    return out;
}

int keyCodeOf(const QKeyEvent& e) {
    const int key = e.key();
    if (isModifierKey(key) || key == 0 || key == Qt::Key_unknown) return 0;
    const Qt::KeyboardModifiers m = e.modifiers();
    const bool shift = m & Qt::ShiftModifier;
    const bool ctrl = m & Qt::ControlModifier;
    const bool alt = m & Qt::AltModifier;
    // The flags sit on separate bits above any base code, so adding them works like OR.
    int flags = 0;
    if (ctrl) flags += KEY_CTRL_FLAG;
    if (alt) flags += KEY_ALT_FLAG;

    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return KEY_ENTER + flags;
        case Qt::Key_Escape:
            return KEY_ESC + flags;
        case Qt::Key_Tab:
            // Tab is the only one of these keys that takes the Shift flag.
            return KEY_TAB + flags + (shift ? KEY_SHIFT_FLAG : 0);
        case Qt::Key_Backtab:
            return KEY_TAB + flags + KEY_SHIFT_FLAG;
        case Qt::Key_Backspace:
            // Ctrl+Backspace ignores Alt: it always gives 524288 + 127, which is KEY_CTRL_BS.
            return ctrl ? KEY_CTRL_FLAG + 127 : KEY_BS + flags;
        default:
            break;
    }
    const int vk = vkOf(key);
    const bool letterOrDigit =
        (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
    // Ctrl+letter without Alt gives the control character regardless of Shift: Ctrl+C gives 3.
    // Ctrl+Alt+letter goes on to the virtual-key branch.
    if (ctrl && !alt && key >= Qt::Key_A && key <= Qt::Key_Z) return key - Qt::Key_A + 1;
    // Keys that are not characters always take this branch: Shift+Left gives 65536 + 37 + 131072 =
    // 196645, which is KEY_SH_LEFT. Letters and digits take it only with Alt or Ctrl, so Alt+P
    // gives KEY_ALT_P.
    if (vk != 0 && (!letterOrDigit || alt || ctrl)) {
        return KEY_VK + vk + flags + (shift ? KEY_SHIFT_FLAG : 0);
    }
    const QString text = e.text();
    // Control characters and DEL are excluded. The typed character already carries its case, so no
    // Shift flag is added.
    if (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127) {
        const int c = oemCode(text.toUcs4().value(0));
        if (c >= 0) return c + flags;
    }
    if (key >= 32 && key < 127) return key + flags;  // a character without text (tests)
    return 0;
}

// The flags are taken from the largest down. Each one exceeds everything below it together (Alt
// plus Shift plus any virtual-key code stays under 524288), so the subtraction splits any valid
// code exactly.
std::unique_ptr<QKeyEvent> keyEventOf(int code, QEvent::Type type) {
    int rest = code;
    Qt::KeyboardModifiers m;
    if (rest >= KEY_CTRL_FLAG) {
        rest -= KEY_CTRL_FLAG;
        m |= Qt::ControlModifier;
    }
    if (rest >= KEY_ALT_FLAG) {
        rest -= KEY_ALT_FLAG;
        m |= Qt::AltModifier;
    }
    if (rest >= KEY_SHIFT_FLAG) {
        rest -= KEY_SHIFT_FLAG;
        m |= Qt::ShiftModifier;
    }
    int key = Qt::Key_unknown;
    QString text;
    if (rest >= KEY_VK) {
        key = keyOfVk(rest - KEY_VK);
    } else if (rest == 127 && (m & Qt::ControlModifier)) {
        key = Qt::Key_Backspace;
    } else if (rest == KEY_BS) {
        key = Qt::Key_Backspace;
        text = QString(QChar(8));
    } else if (rest == KEY_TAB) {
        key = (m & Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab;
        text = QString(QChar(9));
    } else if (rest == KEY_ENTER) {
        key = Qt::Key_Return;
        text = QString(QChar(13));
    } else if (rest == KEY_ESC) {
        key = Qt::Key_Escape;
        text = QString(QChar(27));
    } else if (rest >= 1 && rest <= 26) {
        key = Qt::Key_A + rest - 1;
        m |= Qt::ControlModifier;
        text = QString(QChar(rest));
    } else if (rest >= 32 && rest < 256) {
        const QChar ch(static_cast<char16_t>(unicodeOf(static_cast<unsigned char>(rest))));
        text = QString(ch);
        const QChar up = ch.toUpper();
        key = up.unicode() < 0x80 || up.isLetter() ? static_cast<int>(up.unicode())
                                                   : static_cast<int>(Qt::Key_unknown);
        if (ch.isUpper() && ch.isLetter()) m |= Qt::ShiftModifier;
    }
    // Codes that match no branch, such as 0 or 10, give Key_unknown with no text.
    return std::make_unique<QKeyEvent>(type, key, m, text);
}

}  // namespace plat::gui
