/*
 * Computes the progress bar's geometry and captions without any window: layoutBar turns size and
 * position into squares, and the other functions decide when a caption is due and format it.
 */
#include "data/barlayout.h"

#include <algorithm>
#include <cmath>

#include "platform/value/runtime.h"

namespace vok {

BarLayout layoutBar(int w, int h, double drawn, double minimum, double maximum) {
    BarLayout l;
    l.innerWidth = w - 4;
    l.innerHeight = h - 3;
    const double a1 = l.innerWidth;
    const double a2 = l.innerHeight;
    const double range = maximum - minimum;
    // Example: inner width 286 and drawn 500 over 0..1000 give filled 143; a range of zero width
    // or a non-finite position gives 0.
    l.filled = range == 0 || !std::isfinite(drawn) ? 0 : std::clamp(a1 * drawn / range, 0.0, a1);
    l.erase = {l.filled + 1, 1, a1, a2};
    if (a1 <= 0 || a2 <= 0) return l;  // no room for a square

    const double side = a2 / 2;
    l.squares = static_cast<int>(a1 / side);
    // Leftover width goes to the left margin; at 290 x 16, side 6.5 fits 44 squares exactly, so x
    // starts at 2.
    double x = std::max(2.0, 2 + a1 - l.squares * side);
    while (x + side - 2 < l.filled) {
        l.boxes.push_back({x, 2, x + side, a2});
        x += side + 2;
    }
    return l;
}

int squaresAtCreate(int w, int h) {
    if (h <= 0) return 0;
    return static_cast<int>(w / (h / 2.0) + 1);
}

bool captionDue(double pos, double every) {
    if (!(every > 0) || !std::isfinite(pos)) return false;
    return std::trunc(std::fmod(pos, every)) == 0;
}

std::string incrementCaption(double pos) { return "Daten-Satz Nr.: " + plat::STR(pos, 9); }

std::string stepsCaption(const std::string& text, double pos, double maximum) {
    return text + plat::STR(pos / 30, 5) + std::string(25, ' ') +
           plat::STR(pos / (maximum / 100), 8) + " %";
}

}  // namespace vok
