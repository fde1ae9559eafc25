// textmode: the runtime's text-mode functions over the character-cell window.
//
// Stands in for SCROLL, SETPOS, ROW, COL, DISPOUT, SETCOLOR, SETCURSOR, SETMOUSE, MAXROW, MAXCOL
// and INKEY. Output goes to the application window when it is a text window (crtwindow.h); with
// any other application window it goes nowhere and MAXROW/MAXCOL describe a 25 x 80 screen.
// The colour, the cursor shape and the mouse switch are settings of the whole program; the
// cursor position belongs to each text window.
//
// Colour strings as the runtime writes them: pairs "fg/bg" separated by commas, of which the
// first (the standard colour) is used for output. A colour is a letter code N (black), B, G, BG,
// R, RB, GR, W (light grey), with "+" for the bright form of the text colour and "*" for the
// bright form of the background, or a number 0..15. The program starts with "W/N,N/W,N,N,N/W".
// GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/crtwindow.h"

namespace plat {

// The application window if it is a text window, else nullptr.
CrtWindow* textWindow();

int MAXROW();
int MAXCOL();

void SETPOS(int row, int col);
int ROW();
int COL();

// Writes OEM text at the cursor in the standard colour (or in `color`, a colour string), clipped
// at the right edge; the cursor moves behind it.
void DISPOUT(std::string_view oem, std::optional<std::string_view> color = std::nullopt);

// Scrolls a rectangle (defaults: the whole window) by `up` rows and `left` columns; both 0
// clears it. Free cells become blanks in the standard colour.
void SCROLL(std::optional<int> top = std::nullopt, std::optional<int> left = std::nullopt,
            std::optional<int> bottom = std::nullopt, std::optional<int> right = std::nullopt,
            int up = 0, int leftBy = 0);

// The colour setting; with an argument sets it and returns the previous one.
std::string SETCOLOR();
std::string SETCOLOR(std::string_view colors);
// The standard colour of a colour string (its first pair); parts it does not know keep the
// default W/N.
CellColor standardColor(std::string_view colors);

// The cursor shape (SC_*); with an argument sets it and returns the previous one.
int SETCURSOR();
int SETCURSOR(int shape);

// The mouse switch: off hides the mouse pointer over text windows. With an argument sets it and
// returns the previous state.
bool SETMOUSE();
bool SETMOUSE(bool on);

// The next key from the event queue. seconds nullopt: only what is waiting (0 when no key);
// 0: waits for ever; otherwise waits at most that long (0 when none came). Events other than keys
// are handed to their windows meanwhile.
int INKEY(std::optional<double> seconds = std::nullopt);

}  // namespace plat
