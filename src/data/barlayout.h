// The progress bar's arithmetic, apart from any window or thread: which squares a drawing pass
// fills, and the captions that INCREMENT and STEPS write. PROGRESSBAR draws what this computes.
//
// Coordinates are those of the control's presentation space: pixels from the bottom-left corner,
// y upwards, fractions kept (the drawing rounds them).
#pragma once

#include <string>
#include <vector>

namespace vok {

// A filled rectangle from corner {x1, y1} to corner {x2, y2}.
struct BarRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    friend bool operator==(const BarRect&, const BarRect&) = default;
};

struct BarLayout {
    double innerWidth = 0;   // control width - 4
    double innerHeight = 0;  // control height - 3
    double filled = 0;       // filled width: never more than the inner width
    int squares = 0;         // how many squares the inner width holds
    BarRect erase;           // right of the filled width, back to the background
    std::vector<BarRect> boxes;
};

// One drawing pass of a bar of w x h pixels at position drawn in minimum..maximum. The position is
// not reduced by the minimum (a bar over 1..2000 is full at 1999); a range of zero width, or a
// control too small to hold a square, draws nothing.
BarLayout layoutBar(int w, int h, double drawn, double minimum, double maximum);

// The squares a freshly created bar of w x h counts before its first pass.
int squaresAtCreate(int w, int h);

// True when position pos is a multiple of every (the caption is due). False for every <= 0.
bool captionDue(double pos, double every);

// "Daten-Satz Nr.: " and pos right-aligned in 9.
std::string incrementCaption(double pos);

// text + pos / 30 right-aligned in 5 + 25 blanks + the percentage of maximum right-aligned in 8
// + " %".
std::string stepsCaption(const std::string& text, double pos, double maximum);

}  // namespace vok
