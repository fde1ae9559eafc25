// Qt key events <-> the program's key codes, and the OEM edge of the GUI.
#include <array>

#include "platform/gui/internal.h"
#include "platform/gui/keys.h"

namespace plat::gui {
namespace {

// CP850, bytes 0x80-0xFF.
constexpr std::array<char16_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

struct VkKey {
    int vk;
    Qt::Key key;
};

constexpr VkKey kVk[] = {
    {3, Qt::Key_Cancel},       {12, Qt::Key_Clear},  {19, Qt::Key_Pause}, {33, Qt::Key_PageUp},
    {34, Qt::Key_PageDown},    {35, Qt::Key_End},    {36, Qt::Key_Home},  {37, Qt::Key_Left},
    {38, Qt::Key_Up},          {39, Qt::Key_Right},  {40, Qt::Key_Down},  {44, Qt::Key_Print},
    {45, Qt::Key_Insert},      {46, Qt::Key_Delete}, {93, Qt::Key_Menu},  {144, Qt::Key_NumLock},
    {145, Qt::Key_ScrollLock},
};

int vkOf(int key) {
    for (const auto& v : kVk)
        if (v.key == key) return v.vk;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // 'A'..'Z'
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;  // '0'..'9'
    return 0;
}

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

QString mnemonicText(const std::string& caption) {
    QString s = QString::fromStdString(caption);
    s.replace('&', "&&");
    s.replace('~', '&');
    return s;
}

char32_t unicodeOf(unsigned char oem) {
    return oem < 0x80 ? char32_t(oem) : char32_t(kCp850High[oem - 0x80]);
}

int oemCode(char32_t u) {
    if (u < 0x80) return static_cast<int>(u);
    for (int i = 0; i < 128; ++i)
        if (kCp850High[i] == u) return 0x80 + i;
    return -1;
}

QString oemToQString(std::string_view oem) {
    QString s;
    s.reserve(static_cast<qsizetype>(oem.size()));
    for (unsigned char c : oem) s.append(QChar(static_cast<char16_t>(unicodeOf(c))));
    return s;
}

std::string qStringToOem(const QString& s) {
    std::string out;
    out.reserve(static_cast<size_t>(s.size()));
    for (const char32_t u : s.toUcs4()) {
        const int c = oemCode(u);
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
            return KEY_TAB + flags + (shift ? KEY_SHIFT_FLAG : 0);
        case Qt::Key_Backtab:
            return KEY_TAB + flags + KEY_SHIFT_FLAG;
        case Qt::Key_Backspace:
            return ctrl ? KEY_CTRL_FLAG + 127 : KEY_BS + flags;
        default:
            break;
    }
    const int vk = vkOf(key);
    const bool letterOrDigit =
        (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
    if (ctrl && !alt && key >= Qt::Key_A && key <= Qt::Key_Z) return key - Qt::Key_A + 1;
    if (vk != 0 && (!letterOrDigit || alt || ctrl)) {
        return KEY_VK + vk + flags + (shift ? KEY_SHIFT_FLAG : 0);
    }
    const QString text = e.text();
    if (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127) {
        const int c = oemCode(text.toUcs4().value(0));
        if (c >= 0) return c + flags;
    }
    if (key >= 32 && key < 127) return key + flags;  // a character without text (tests)
    return 0;
}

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
    return std::make_unique<QKeyEvent>(type, key, m, text);
}

}  // namespace plat::gui
