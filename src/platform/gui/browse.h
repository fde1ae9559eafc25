// browse: a table browse that reads its rows through movement callbacks.
//
// Stands in for the GUI class library's browse over a work area. The browse never names a table:
// it moves through skip, go-top and go-bottom callbacks and reads each cell through its column's
// data link at the position it moved to. The Qt model behind the view holds only the rows that
// are visible, so a table of a million records costs no more than one of ten.
//
//     auto* b = parent->add<plat::Browse>(plat::Pos{4, 34}, plat::Size{614, 350});
//     b->skipBlock = [](std::int64_t n) { return plat::table::DBSKIPPER(n); };
//     b->goTopBlock = [] { plat::table::DBGOTOP(); };
//     b->goBottomBlock = [] { plat::table::DBGOBOTTOM(); };
//     b->create();
//     b->addColumn("Artikel-Nr.", 108, [] { return plat::table::FIELDGET("ART", "ARTNR"); });
//     b->refreshAll();
//
// Contract:
//  - Callbacks and data links run only from refreshAll(), refreshCurrent(), the navigation
//    methods and handleEvent (keys, clicks, wheel and scroll bar reach the browse as events), never
//    while Qt paints: painting shows the rows read last. So a program may move the table freely
//    between two refreshes.
//  - After every refresh or move the table stands on the record of the cursor row, as before it
//    when nothing moved it.
//  - A table whose position is past its end (phyPosBlock() > lastPosBlock()) is shown from its
//    last record; one with no record (lastPosBlock() 0) shows no rows.
//  - Keys: the keyboard callback runs first for every key; then Up, Down, PgUp, PgDn, Ctrl+PgUp
//    / Ctrl+Home (top), Ctrl+PgDn / Ctrl+End (bottom) move the cursor, Left, Right, Home and End
//    pan the columns (in cell mode they move the current column, kept in view). Keys never reach
//    Qt's own view handling.
//  - A click makes the row under it current (in cell mode the cell); a double click posts
//    EVT_LBUTTON_DBLCLICK to the browse after the click's move.
//  - Texts from data links are OEM bytes (a column's format callback, when set, gives UTF-8).
//  - GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/window.h"

class QScrollBar;
class QString;

namespace plat {

// Cursor modes.
inline constexpr int BROWSE_CURSOR_NONE = 1;  // no cursor shown
inline constexpr int BROWSE_CURSOR_CELL = 2;  // the current cell highlighted; Left/Right move it
inline constexpr int BROWSE_CURSOR_ROW = 3;   // the whole current row highlighted

// A column as the fit sees it: its given width and the widths below which its heading and its
// widest content read so far are cut (0: not known).
struct ColumnFit {
    int width = 0;
    int heading = 0;
    int content = 0;
};
// Column widths shown in room pixels, adding up to at most the room. Without a horizontal
// scroll bar every column must show. With nothing known of headings and contents the widths stay
// as given when they fit and shrink in proportion when they do not. Otherwise:
//  - when the room holds every heading and content whole, each column gets that, and what room
//    is left goes back towards the given widths, in proportion to what each lacks of its own (so
//    a date column with no width to spare keeps it, and a text longer than its given width
//    borrows what the others do not need);
//  - else, while the headings fit, the widest contents are cut to one common width, just as far
//    as the room asks, and the narrower ones (dates, numbers, codes) keep all they show;
//  - else every column shrinks in proportion.
// Never below minWidth. With hScroll the widths stay as given.
std::vector<int> fitColumnWidths(const std::vector<ColumnFit>& columns, int room, bool hScroll,
                                 int minWidth = 16);

class Browse : public Window {
  public:
    Browse(Window* parent, Pos pos, Size size, PresParam pp = {}, bool visible = true);
    ~Browse() override;

    // Movement: skip up to n records without leaving the table, return how many were moved.
    std::function<std::int64_t(std::int64_t n)> skipBlock;
    std::function<void()> goTopBlock;
    std::function<void()> goBottomBlock;
    // Positions for the scroll bar: logical (in the order shown), physical, first and last.
    std::function<double()> posBlock;
    std::function<double()> phyPosBlock;
    std::function<double()> firstPosBlock;
    std::function<double()> lastPosBlock;
    // Runs after each refresh, when the browse is stable.
    std::function<void()> stableBlock;

    bool vScroll = true;
    bool hScroll = false;
    // Colours of the rows and of the highlighted row (palette numbers; COLOR_DEFAULT: style's).
    int dataFG = COLOR_BLACK;
    int dataBG = COLOR_WHITE;
    int hiliteFG = COLOR_WHITE;
    int hiliteBG = COLOR_DARKBLUE;

    struct Column {
        std::string heading;  // UTF-8
        int width = 80;       // pixels
        std::function<Value()> data;
        // The cell text (UTF-8) of a value; empty: texts as they are, numbers by STR, dates by
        // DTOC, logicals "T"/"F".
        std::function<std::string(const Value&)> format;
        bool rightAligned = false;  // numbers are right-aligned anyway
    };
    // Appends a column; returns its number (from 1). Before or after create().
    int addColumn(Column column);
    int addColumn(const std::string& heading, int width, std::function<Value()> data,
                  std::function<std::string(const Value&)> format = {});
    int colCount() const { return static_cast<int>(columns_.size()); }

    Window* create() override;
    void destroy() override;

    void setCursorMode(int mode);
    // The current column (from 1; 0 before any column); setColPos clamps and keeps it in view.
    int colPos() const { return colPos_; }
    void setColPos(int col);
    // The current cell's value, read through its column's data link now.
    Value getData() const;
    int cursorMode() const { return cursorMode_; }
    // Applies columns and colours again (after changes to them) and redraws what was read.
    void configure();

    // Reads every visible row again around the current record.
    void refreshAll();
    // Reads the cursor row again.
    void refreshCurrent();

    void up();
    void down();
    void pageUp();
    void pageDown();
    void goTop();
    void goBottom();
    void panLeft();
    void panRight();

    // What is shown: rows read (at most rowCapacity()), the cursor row (from 1), a cell (UTF-8).
    int rowCount() const;
    int rowPos() const { return rowPos_ + 1; }
    int rowCapacity() const { return capacity_; }
    std::string cellText(int row, int col) const;

    void keyboard(int nKey) override;
    void handleEvent(int nEvent, const Value& mp1, const Value& mp2) override;

    class Model;
    class View;

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
    void applyGeometry() override;
    void applyPresParam() override;

  private:
    std::string cell(const Column& c) const;
    std::vector<std::string> readRow() const;
    std::int64_t skip(std::int64_t n);
    void updateCapacity();
    void applyColumnWidths();
    void updateScrollBar();
    int headingNeed(int col) const;  // 0-based
    int cellNeed(const QString& text) const;
    void noteContentNeeds();
    void moveToRow(int row);           // a click on a visible row (0-based)
    void clickCell(int row, int col);  // 0-based
    void scrollAction(int action, int value);

    std::vector<Column> columns_;
    std::unique_ptr<Model> model_;
    View* view_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    void updateCursor();
    int cursorMode_ = BROWSE_CURSOR_ROW;
    int colPos_ = 0;
    int rowPos_ = 0;  // 0-based cursor row
    int capacity_ = 1;
    // Per column the width its widest cell read so far needs: the fit keeps that much where
    // the room allows. It only grows, so the columns settle after the first rows.
    std::vector<int> contentNeed_;
};

}  // namespace plat
