/*
 * Implements the threaded progress control. The GUI side keeps the minimum, maximum and drawn
 * position in atomics through MINIMUM, MAXIMUM, CURRENT, INCREMENT and STEPS, and signals. execute
 * waits for that signal or for maxWait, reads the three numbers once, lays out the bar and hands
 * setImage a rendered image. create starts the thread; destroy or the destructor stop it and wait
 * for its end unless called from it.
 */
#include "data/progressbar.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "data/barlayout.h"
#include "platform/table/table.h"

namespace vok {

namespace {

// NaN marks a bound or position that is not yet set; isSet tests for it.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

QColor paletteColor(int color) {
    static const QColor kPalette[16] = {
        {255, 255, 255}, {0, 0, 0},     {0, 0, 255},   {255, 0, 0},
        {255, 0, 255},   {0, 255, 0},   {0, 255, 255}, {255, 255, 0},
        {128, 128, 128}, {0, 0, 128},   {128, 0, 0},   {128, 0, 128},
        {0, 128, 0},     {0, 128, 128}, {128, 128, 0}, {192, 192, 192}};
    // Colours outside 0..15 fall back to dark blue's entry.
    return color >= 0 && color < 16 ? kPalette[color] : kPalette[plat::COLOR_DARKBLUE];
}

}  // namespace

PROGRESSBAR::PROGRESSBAR(plat::Window* parent, plat::Pos pos, plat::Size size,
                         plat::Static* caption, plat::PresParam pp, bool visible)
    : Static(parent, pos, plat::Size{size.w, size.h}, std::move(pp), visible),
      caption_(caption),
      minimum_(kUnset),
      maximum_(kUnset),
      drawn_(kUnset) {
    setInterval(0);  // the next pass starts as soon as one ends
    type = plat::STATIC_RECESSEDBOX;
    color = plat::COLOR_DARKBLUE;
    squares_ = 2;
    // The bounds start unset, so CURRENT(1) sets only current and MINIMUM(0) cannot swap.
    // MAXIMUM(100) then leaves both current and drawn at 0.
    CURRENT(1);
    every = 100;
    maxWait = 100;
    MINIMUM(0);
    MAXIMUM(100);
}

PROGRESSBAR::~PROGRESSBAR() { stopDrawing(); }

plat::Window* PROGRESSBAR::create() {
    Static::create();
    const plat::Size s = currentSize();
    // The square count is first taken from the created size; the thread recomputes it on each
    // pass.
    squares_ = squaresAtCreate(s.w, s.h);
    show();  // the control becomes visible as its thread starts
    start();
    return this;
}

void PROGRESSBAR::stopDrawing() {
    stop();
    if (active()) signal();  // a pass waiting for the signal ends at once
    if (!isCurrentThread()) synchronize(0);
}

void PROGRESSBAR::destroy() {
    stopDrawing();
    Static::destroy();
}

bool PROGRESSBAR::isSet(const std::atomic<double>& v) const { return !std::isnan(v.load()); }

double PROGRESSBAR::CURRENT(const plat::Value& n) {
    if (!n.isNumber()) return current_;
    current_ = n.number();
    // drawn follows current only once both bounds are set.
    if (isSet(minimum_) && isSet(maximum_)) drawn_ = n.number();
    return current_;
}

void PROGRESSBAR::MINIMUM(double n) {
    const double max = maximum_.load();
    // Example: with maximum 100, MINIMUM(150) makes the minimum 100 and the maximum 150.
    if (!std::isnan(max) && n > max) {
        minimum_ = max;
        maximum_ = n;
    } else {
        minimum_ = n;
    }
    CURRENT(minimum_.load());
}

void PROGRESSBAR::MAXIMUM(double n) {
    const double min = minimum_.load();
    if (!std::isnan(min) && n < min) {
        maximum_ = min;
        minimum_ = n;
    } else {
        maximum_ = n;
    }
    // While the minimum is still unset, the empty value leaves current unchanged.
    CURRENT(isSet(minimum_) ? plat::Value(minimum_.load()) : plat::Value());
}

bool PROGRESSBAR::INCREMENT(std::optional<double> nPos) {
    const double pos = nPos ? *nPos : static_cast<double>(plat::table::RECNO());
    drawn_ = pos;
    // Between multiples of every, only drawn_ changes; the thread picks it up at its next timed
    // pass.
    if (captionDue(pos, every)) {
        if (caption_) caption_->setCaption(incrementCaption(pos));
        signal();
    }
    return true;
}

bool PROGRESSBAR::STEPS(double n, const std::string& cText, plat::Static* oText) {
    drawn_ = drawn_.load() + n;
    if (oText) oText->setCaption(stepsCaption(cText, drawn_.load(), maximum_.load()));
    signal();
    return true;
}

void PROGRESSBAR::SETSIZE(plat::Size size) {
    setImage(QImage());  // the squares go; the next pass draws them for the new size
    setSize(plat::Size{size.w, size.h});
}

QImage PROGRESSBAR::render(plat::Size size, double drawn, double minimum, double maximum,
                           int color) {
    if (size.w <= 0 || size.h <= 0) return {};
    QImage img(size.w, size.h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);  // erased parts show the box
    const BarLayout l = layoutBar(size.w, size.h, drawn, minimum, maximum);
    QPainter p(&img);
    const QColor fill = paletteColor(color);
    for (const BarRect& r : l.boxes) {
        // Presentation space has y upwards from the bottom edge; the image has it downwards.
        p.fillRect(QRectF(QPointF(r.x1, size.h - r.y2), QPointF(r.x2, size.h - r.y1)), fill);
    }
    return img;
}

void PROGRESSBAR::execute() {
    const plat::Size size = drawnSize();
    wait(maxWait.load());  // woken or not: the bar is redrawn at least this often
    const double drawn = drawn_.load();
    const double minimum = minimum_.load();
    const double maximum = maximum_.load();
    // The bounds and position are loaded once, so the layout and the image use the same numbers
    // even when the main thread changes them in the meantime.
    squares_ = layoutBar(size.w, size.h, drawn, minimum, maximum).squares;
    setImage(render(size, drawn, minimum, maximum, color.load()));
}

}  // namespace vok
