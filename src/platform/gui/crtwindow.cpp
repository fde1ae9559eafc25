/*
 * Keeps a grid of character cells for a text window and paints it with Qt. The CrtWindow methods
 * change cells or the cursor position and then call repaint(), which only schedules an update on
 * the widget, so changes made before the widget exists are kept and shown once it is created. The
 * nested View widget reads the cells, cursor and cell size straight from its owner on every paint,
 * and draws the cursor shape returned by SETCURSOR(). A close request from the window system never
 * destroys the window; it becomes an EVT_CLOSE event in the queue.
 */
#include "platform/gui/crtwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "platform/gui/internal.h"
#include "platform/gui/resources.h"
#include "platform/gui/textmode.h"

namespace plat {
namespace {

QColor textColor(int n) {
    static const QRgb table[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xC0C0C0, 0x808080, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    // Masking with 15 means any int selects one of the 16 entries, so out-of-range colour numbers
    // wrap instead of reading past the table.
    return QColor(table[n & 15]);
}

// The largest monospace font whose glyphs fit a cell.
QFont cellFont(const std::string& name, int cellW, int cellH) {
    // The loop below overwrites the size with a pixel size, so only the family from this font is
    // kept.
    QFont f = compoundFont("10." + name);
    if (!QFontInfo(f).fixedPitch()) f = compoundFont("10.Fixedsys");
    f.setStyleHint(QFont::Monospace);
    // Tries pixel sizes from the cell height downwards and stops at the first one where 'M' fits
    // the cell width and the line height is at most one pixel over the cell height. For example,
    // with cellH 16 it tries 16, 15 and so on. If no size fits, the loop ends with 5 px set, and a
    // cell lower than 5 also gets 5.
    for (int px = std::max(cellH, 5); px > 4; --px) {
        f.setPixelSize(px);
        const QFontMetrics fm(f);
        if (fm.horizontalAdvance(QLatin1Char('M')) <= cellW && fm.height() <= cellH + 1) break;
    }
    return f;
}

}  // namespace

class CrtWindow::View : public QWidget {
  public:
    View(CrtWindow* owner, Qt::WindowFlags flags) : QWidget(nullptr, flags), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        font_ = cellFont(owner->fontName, owner->fontWidth, owner->fontHeight);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        const QFontMetrics fm(font_);
        const int w = owner_->fontWidth;
        const int h = owner_->fontHeight;
        // Centres the font's line box in the cell and gives the baseline; e.g. h 16, font height
        // 14 and ascent 11 give 1 + 11 = 12 px below the cell top.
        const int base = (h - fm.height()) / 2 + fm.ascent();
        for (int r = 0; r < owner_->rows_; ++r) {
            for (int c = 0; c < owner_->cols_; ++c) {
                const Cell& cell = *owner_->cell(r, c);
                p.fillRect(c * w, r * h, w, h, textColor(cell.color.bg));
                // The background is filled for every cell first, so a blank needs no glyph.
                if (cell.ch == ' ') continue;
                p.setPen(textColor(cell.color.fg));
                // Centres the glyph horizontally; a glyph wider than the cell gives a negative dx,
                // which is clamped to 0 so it starts at the cell's left edge.
                const int dx = (w - fm.horizontalAdvance(QChar(gui::unicodeOf(cell.ch)))) / 2;
                p.drawText(c * w + std::max(0, dx), r * h + base,
                           QString(QChar(static_cast<char16_t>(gui::unicodeOf(cell.ch)))));
            }
        }
        // Drawn last, so the cursor covers the glyph of its cell.
        paintCursor(p);
    }

    void closeEvent(QCloseEvent* ev) override {
        // The window stays until the program destroys it; the program hears of the request.
        ev->ignore();
        POSTAPPEVENT(EVT_CLOSE, {}, {}, owner_);
    }

  private:
    void paintCursor(QPainter& p) {
        const int shape = SETCURSOR();
        const int r = owner_->curRow_;
        const int c = owner_->curCol_;
        // The stored position is not clamped, so a cursor outside the grid is not drawn at all.
        if (shape == SC_NONE || r < 0 || c < 0 || r >= owner_->rows_ || c >= owner_->cols_) return;
        const int w = owner_->fontWidth;
        const int h = owner_->fontHeight;
        QRect rect(c * w, r * h, w, h);
        switch (shape) {
            case SC_INSERT:
                rect.setTop(rect.top() + h / 2);
                break;
            case SC_SPECIAL2:
                rect.setHeight(h / 2);
                break;
            case SC_SPECIAL1:
                break;
            // SC_NORMAL and any unknown shape become a bar at the cell bottom. Because QRect's
            // bottom() is top + h - 1, the bar is h/8 + 1 pixels tall: 3 px for h 16, and 2 px for
            // any h below 16.
            default:
                rect.setTop(rect.bottom() - std::max(1, h / 8));
                break;
        }
        // The cursor takes the foreground colour of the cell under it.
        p.fillRect(rect, textColor(owner_->cell(r, c)->color.fg));
    }

    CrtWindow* owner_;
    QFont font_;
};

// Rows and columns are raised to at least 1, so cells_ is never empty and cell(0, 0) always
// exists. Every cell starts as a blank in CellColor's default colours. The size given to Window is
// {0, 0} because currentSize() derives the real size.
CrtWindow::CrtWindow(Window* parent, Window* owner, Pos pos, int rows, int cols, PresParam pp,
                     bool visible)
    : Window(parent, pos, {0, 0}, std::move(pp), visible),
      rows_(std::max(1, rows)),
      cols_(std::max(1, cols)),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_)) {
    owner_ = owner;
}

CrtWindow::~CrtWindow() { destroy(); }

Size CrtWindow::currentSize() const {
    // The frame side is counted twice across but once vertically, because the title bar is
    // included in kFrameTop.
    return {cols_ * fontWidth + 2 * Dialog::kFrameSide,
            rows_ * fontHeight + Dialog::kFrameTop + Dialog::kFrameSide};
}

QWidget* CrtWindow::makeWidget(QWidget*) {
    const Qt::WindowFlags flags = gui::frameFlags(*this);
    auto* view = new View(this, flags);
    // Closing must not delete the widget, because the window's lifetime belongs to the program
    // (see View::closeEvent).
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->setWindowTitle(QString::fromStdString(title));
    if (modal_ == MODAL_APPLICATION) view->setWindowModality(Qt::ApplicationModal);
    return view;
}

Window* CrtWindow::create() {
    // Returns early when a widget already exists or hidden creation fails. refresh() runs before
    // show() so the mouse pointer setting is in place when the window first appears.
    if (widget_ || !createHidden()) return this;
    refresh();
    if (visible_) show();
    return this;
}

void CrtWindow::destroy() { Window::destroy(); }

void CrtWindow::applyGeometry() {
    if (!widget_) return;
    // The widget gets only the cell area, while placement uses the outer size, so that the
    // bottom-left position also covers the frame.
    widget_->setFixedSize(cols_ * fontWidth, rows_ * fontHeight);
    gui::placeFrame(widget_, gui::topLevelOrigin(pos_, currentSize()));
}

void CrtWindow::setTitle(const std::string& t) {
    title = t;
    if (widget_) widget_->setWindowTitle(QString::fromStdString(t));
}

void CrtWindow::setModalState(int state) {
    // An unchanged state returns early; otherwise the new state is stored even without a widget,
    // and makeWidget applies it later.
    if (state == modal_) return;
    modal_ = state;
    if (!widget_) return;
    gui::setModality(widget_, state == MODAL_APPLICATION, [this] { applyGeometry(); });
}

CrtWindow::Cell* CrtWindow::cell(int row, int col) {
    // The index is row * cols_ + col and is not checked, so callers must keep both values inside
    // the grid. The public readers check before calling.
    return &cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                   static_cast<std::size_t>(col)];
}

const CrtWindow::Cell* CrtWindow::cell(int row, int col) const {
    return &cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                   static_cast<std::size_t>(col)];
}

void CrtWindow::write(int row, int col, std::string_view oem, CellColor color) {
    if (row < 0 || row >= rows_) return;
    // Writes one row only, with no wrap. For example, col -2 with "abcd" skips a and b, puts c in
    // column 0 and d in column 1; characters past the last column are dropped.
    for (std::size_t i = 0; i < oem.size(); ++i) {
        const int c = col + static_cast<int>(i);
        if (c < 0) continue;
        if (c >= cols_) break;
        *cell(row, c) = Cell{static_cast<unsigned char>(oem[i]), color};
    }
    // A row outside the grid returns before this point, so it triggers no repaint.
    repaint();
}

void CrtWindow::scroll(int top, int left, int bottom, int right, int up, int leftBy,
                       CellColor fill) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, rows_ - 1);
    right = std::min(right, cols_ - 1);
    // The rectangle is first clipped to the grid; one that ends up empty changes nothing.
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    const int width = right - left + 1;
    const bool clear = up == 0 && leftBy == 0;
    // Reads come from a snapshot, so overlapping source and target cells see the old contents
    // whatever the loop order. For example, with rows 0..24 and up 1, row r takes row r + 1, and
    // row 24 reads row 25, which is outside the rectangle, so it becomes a blank in fill. A shift
    // as large as the rectangle blanks every cell.
    std::vector<Cell> copy(cells_);
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            const int fromR = r + up;
            const int fromC = c + leftBy;
            const bool inside = !clear && std::abs(up) < height && std::abs(leftBy) < width &&
                                fromR >= top && fromR <= bottom && fromC >= left && fromC <= right;
            *cell(r, c) =
                inside ? copy[static_cast<std::size_t>(fromR) * cols_ + fromC] : Cell{' ', fill};
        }
    }
    repaint();
}

unsigned char CrtWindow::charAt(int row, int col) const {
    // Positions outside the grid read as a blank here, and colorAt gives CellColor's default
    // colours.
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return ' ';
    return cell(row, col)->ch;
}

CellColor CrtWindow::colorAt(int row, int col) const {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return {};
    return cell(row, col)->color;
}

std::string CrtWindow::rowText(int row) const {
    std::string s;
    if (row < 0 || row >= rows_) return s;
    // The row is returned as raw bytes, every column included and trailing blanks kept.
    for (int c = 0; c < cols_; ++c) s += static_cast<char>(cell(row, c)->ch);
    return s;
}

void CrtWindow::setCursor(int row, int col) {
    curRow_ = row;
    curCol_ = col;
    repaint();
}

void CrtWindow::refresh() {
    if (!widget_) return;
    // SETMOUSE() chooses between a visible and a hidden mouse pointer over the window.
    widget_->setCursor(SETMOUSE() ? Qt::ArrowCursor : Qt::BlankCursor);
    repaint();
}

void CrtWindow::repaint() {
    // Only schedules a paint; without a widget, the cell changes are simply kept.
    if (widget_) widget_->update();
}

}  // namespace plat
