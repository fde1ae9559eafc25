/*
 * Implements the runtime's text-mode calls on the application window when it is a CrtWindow; with
 * any other window they do nothing or return defaults. The colour string, the cursor shape and the
 * mouse switch are file-level globals shared by every call. DISPOUT and SCROLL parse the colour
 * string through standardColor and colorNumber on each call. INKEY pumps the event queue and
 * dispatches non-key events until a key arrives or the time runs out.
 */
#include "platform/gui/textmode.h"

#include <QElapsedTimer>
#include <cctype>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/internal.h"

namespace plat {
namespace {

// The program's text-mode settings.
std::string gColors = "W/N,N/W,N,N,N/W";
int gCursor = SC_NORMAL;
bool gMouse = false;

// Fallbacks when there is no text window: rows 0..24 and columns 0..79, a 25 x 80 screen.
constexpr int kDefaultMaxRow = 24;
constexpr int kDefaultMaxCol = 79;

// One colour of a pair: a letter code or a number; -1 when it is not one.
int colorNumber(std::string_view s, bool& bright, bool& blink) {
    std::string letters;
    std::string digits;
    for (char ch : s) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (c == '+') {
            bright = true;
        } else if (c == '*') {
            blink = true;
        } else if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c != ' ') {
            letters += c;
        }
    }
    // Letters win over digits: "1R" takes the letter path, its digits are ignored and it gives 4.
    // An empty or blank part gives -1.
    if (digits.empty() && letters.empty()) return -1;
    if (!digits.empty() && letters.empty()) {
        const int n = std::stoi(digits);
        return n >= 0 && n <= 15 ? n : -1;
    }
    int n = 0;
    // Letters OR their bits together, so "GR" gives 6 and "BGR" gives 7, the same as "W". Any
    // other letter rejects the whole part.
    for (char c : letters) {
        switch (c) {
            case 'B':
                n |= 1;
                break;
            case 'G':
                n |= 2;
                break;
            case 'R':
                n |= 4;
                break;
            case 'W':
                n |= 7;
                break;
            case 'N':
                break;
            default:
                return -1;
        }
    }
    return n;
}

// Takes a plain function pointer, so only captureless lambdas can be passed.
void withWindow(void (*fn)(CrtWindow&)) {
    if (CrtWindow* w = textWindow()) fn(*w);
}

}  // namespace

CrtWindow* textWindow() { return dynamic_cast<CrtWindow*>(SETAPPWINDOW()); }

int MAXROW() {
    const CrtWindow* w = textWindow();
    // rows() - 1 is the index of the last row.
    return w ? w->rows() - 1 : kDefaultMaxRow;
}

int MAXCOL() {
    const CrtWindow* w = textWindow();
    return w ? w->cols() - 1 : kDefaultMaxCol;
}

void SETPOS(int row, int col) {
    if (CrtWindow* w = textWindow()) w->setCursor(row, col);
}

int ROW() {
    const CrtWindow* w = textWindow();
    return w ? w->cursorRow() : 0;
}

int COL() {
    const CrtWindow* w = textWindow();
    return w ? w->cursorCol() : 0;
}

void DISPOUT(std::string_view oem, std::optional<std::string_view> color) {
    CrtWindow* w = textWindow();
    if (!w) return;
    const CellColor c = standardColor(color ? *color : std::string_view(gColors));
    w->write(w->cursorRow(), w->cursorCol(), oem, c);
    // The cursor advances by the byte count and stops at cols(), one past the last column. At
    // column 75 of 80, ten bytes leave it at 80.
    w->setCursor(w->cursorRow(),
                 std::min(w->cursorCol() + static_cast<int>(oem.size()), w->cols()));
}

void SCROLL(std::optional<int> top, std::optional<int> left, std::optional<int> bottom,
            std::optional<int> right, int up, int leftBy) {
    CrtWindow* w = textWindow();
    if (!w) return;
    // The fill uses the program's colour setting, since SCROLL takes no colour argument.
    const CellColor c = standardColor(gColors);
    w->scroll(top.value_or(0), left.value_or(0), bottom.value_or(MAXROW()),
              right.value_or(MAXCOL()), up, leftBy, c);
}

std::string SETCOLOR() { return gColors; }

std::string SETCOLOR(std::string_view colors) {
    std::string old = gColors;
    // Stored unchecked; it is parsed only when output uses it.
    gColors = std::string(colors);
    return old;
}

CellColor standardColor(std::string_view colors) {
    CellColor result;
    // Only the text before the first comma counts. Without a slash the whole pair is the text
    // colour and bg keeps its default.
    const std::string_view pair = colors.substr(0, colors.find(','));
    const std::size_t slash = pair.find('/');
    bool bright = false, blink = false;
    const int fg = colorNumber(pair.substr(0, slash), bright, blink);
    if (fg >= 0) result.fg = fg | (bright ? 8 : 0);
    if (slash != std::string_view::npos) {
        bool bgBright = false, bgBlink = false;
        const int bg = colorNumber(pair.substr(slash + 1), bgBright, bgBlink);
        // Blinking is shown as the bright background, as text windows without blinking do.
        if (bg >= 0) result.bg = bg | (bgBright || bgBlink || blink ? 8 : 0);
    }
    return result;
}

int SETCURSOR() { return gCursor; }

int SETCURSOR(int shape) {
    const int old = gCursor;
    gCursor = shape;
    // Refreshes so the window redraws with the new shape; without a text window only the setting
    // changes.
    withWindow([](CrtWindow& w) { w.refresh(); });
    return old;
}

bool SETMOUSE() { return gMouse; }

bool SETMOUSE(bool on) {
    const bool old = gMouse;
    gMouse = on;
    withWindow([](CrtWindow& w) { w.refresh(); });
    return old;
}

int INKEY(std::optional<double> seconds) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        double timeout = 0.5;  // below one hundredth: only what is waiting
        if (seconds && *seconds == 0) {
            timeout = 0;  // for ever
        } else if (seconds) {
            // Time left in hundredths of a second. For 2 seconds after 1500 ms, 200 - 150 = 50.
            // With under one hundredth left the call returns 0.
            const double left = *seconds * 100.0 - static_cast<double>(clock.elapsed()) / 10.0;
            if (left < 1) return 0;
            timeout = left;
        }
        Value mp1, mp2;
        Window* target = nullptr;
        const int nEvent = APPEVENT(mp1, mp2, target, timeout);
        if (nEvent == EVT_KEYBOARD) return mp1.isNumber() ? static_cast<int>(mp1.number()) : 0;
        // With no limit, EVT_NONE ends the poll. After a non-key event is dispatched below the
        // loop polls again, so only an empty queue returns 0. With a limit the loop runs until the
        // time check above returns.
        if (nEvent == EVT_NONE) {
            if (!seconds) return 0;
            continue;
        }
        // Non-key events reach their windows, so the program keeps working while it waits.
        gui::dispatchEvent(nEvent, mp1, mp2, target);
    }
}

}  // namespace plat
