// crtwindow: the character-cell text window.
//
// Stands in for the GUI class library's text window: a top-level window of rows x columns
// fixed-size cells (fontWidth x fontHeight pixels each, a monospace font), each cell holding an
// OEM character and a colour pair, with a text cursor. The text-mode functions (textmode.h)
// write into the application window when it is one of these, and read its keys from the queue.
//
// Contract:
//  - Position {x, y} as for every top-level window: the bottom-left corner on the desktop; the
//    outer size follows from rows, columns and cell size (frame and title bar added as for a
//    dialog), so two text windows with the same cell size put cell (r, c) at the same pixel
//    offset from their bottom-left corners.
//  - Rows and columns count from 0 at the top left. Writes outside the grid are clipped.
//  - Colours are the text-mode colour numbers 0..15 (0 black, 1 blue, 2 green, 3 cyan, 4 red,
//    5 magenta, 6 brown, 7 light grey, +8 the bright form: 8 dark grey ... 15 white).
//  - Keys typed in it become EVT_KEYBOARD events addressed to it; its close box posts EVT_CLOSE.
//  - Not copyable; GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/window.h"

namespace plat {

// A cell's colours: text-mode colour numbers 0..15.
struct CellColor {
    int fg = 7;
    int bg = 0;
    friend bool operator==(CellColor, CellColor) = default;
};

// Cursor shapes as SETCURSOR numbers them.
inline constexpr int SC_NONE = 0;
inline constexpr int SC_NORMAL = 1;    // underline
inline constexpr int SC_INSERT = 2;    // lower half
inline constexpr int SC_SPECIAL1 = 3;  // full block
inline constexpr int SC_SPECIAL2 = 4;  // upper half

class CrtWindow : public Window {
  public:
    CrtWindow(Window* parent, Window* owner, Pos pos, int rows, int cols, PresParam pp = {},
              bool visible = true);
    ~CrtWindow() override;

    std::string title;  // UTF-8
    // The font's family (a monospace one is taken for any name that is not) and the cell size.
    std::string fontName = "Fixedsys";
    int fontHeight = 16;
    int fontWidth = 8;
    int border = BORDER_FIXED_SUNKEN2;
    bool titleBar = true;
    bool sysMenu = true;
    bool minButton = true;
    bool maxButton = true;
    bool closable = true;
    bool taskList = true;
    bool clipChildren = true;

    Window* create() override;
    void destroy() override;

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // The outer size: the cells plus frame and title bar.
    Size currentSize() const override;

    void setTitle(const std::string& t);
    void setModalState(int state);
    int modalState() const { return modal_; }

    // Cells.
    void write(int row, int col, std::string_view oem, CellColor color);
    // Scrolls the rectangle by `up` rows (negative: down) and `left` columns (negative: right);
    // cells that come free are blanks in `fill`. Both 0: the rectangle is cleared.
    void scroll(int top, int left, int bottom, int right, int up, int leftBy, CellColor fill);
    unsigned char charAt(int row, int col) const;
    CellColor colorAt(int row, int col) const;
    // The OEM characters of a row.
    std::string rowText(int row) const;

    // Cursor position (clamped to the grid when drawn).
    int cursorRow() const { return curRow_; }
    int cursorCol() const { return curCol_; }
    void setCursor(int row, int col);
    // Redraws after a change of the shared cursor shape or mouse setting.
    void refresh();

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
    void applyGeometry() override;

  private:
    struct Cell {
        unsigned char ch = ' ';
        CellColor color;
    };
    class View;
    friend class View;
    Cell* cell(int row, int col);
    const Cell* cell(int row, int col) const;
    void repaint();

    int rows_;
    int cols_;
    std::vector<Cell> cells_;
    int curRow_ = 0;
    int curCol_ = 0;
    int modal_ = MODAL_NONE;
};

}  // namespace plat
