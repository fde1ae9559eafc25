// The browse: reads only the visible rows through its callbacks, keeps the table on the cursor's
// record, moves by keys and clicks that come through the queue.
#include "platform/gui/browse.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTableView>
#include <QTest>

#include "platform/gui/controls.h"
#include "platform/gui/events.h"
#include "platform/value/runtime.h"
#include "support/gui_app.h"

namespace {

using plat::Pos;
using plat::Size;
using plat::Value;

// A table of n records in a fixed order, positioned as a work area is: n + 1 is the end.
struct FakeTable {
    // Number of records; with 0 the skipper returns 0 at once and leaves pos as it is.
    std::int64_t n = 0;
    // The record the table stands on, counted from 1; n + 1 means the end.
    std::int64_t pos = 1;
    // Counts every call of a column callback, so a test can tell how many cells the browse
    // fetched; with two columns that is two per row read.
    long reads = 0;

    // Moves by k records but stays within 1..n, and returns the distance it actually moved. For
    // example, with n = 100, pos = 98 and k = 5, it lands on 100 and returns 2. From the end (pos
    // = 4, n = 3) it first steps onto 3, so k = 0 returns 0 and leaves pos at 3.
    std::int64_t skipper(std::int64_t k) {
        if (n == 0) return 0;
        if (pos > n) pos = n;  // the end steps back onto the last record
        const std::int64_t to = std::clamp<std::int64_t>(pos + k, 1, n);
        const std::int64_t moved = to - pos;
        pos = to;
        return moved;
    }
    // Both columns read pos at the moment of the call, so each cell shows the record the browse
    // has just skipped the table to.
    void attach(plat::Browse* b) {
        attachMoves(b);
        b->addColumn("Nr.", 60, [this] {
            ++reads;
            return Value(static_cast<double>(pos));
        });
        b->addColumn("Text", 100, [this] {
            ++reads;
            return Value("Satz " + std::to_string(pos));
        });
    }
    // Only the movement callbacks, without columns, so a test can add columns of its own.
    void attachMoves(plat::Browse* b) {
        b->skipBlock = [this](std::int64_t k) { return skipper(k); };
        b->goTopBlock = [this] { pos = 1; };
        // With an empty table the bottom is still record 1, never 0.
        b->goBottomBlock = [this] { pos = std::max<std::int64_t>(n, 1); };
        b->posBlock = [this] { return static_cast<double>(pos); };
        b->phyPosBlock = [this] { return static_cast<double>(pos); };
        b->firstPosBlock = [] { return 1.0; };
        b->lastPosBlock = [this] { return static_cast<double>(n); };
    }
};

// Each test gets a shown 400x300 dialog with a 300x200 browse over a FakeTable of two columns, and
// every key the browse reports is recorded.
class BrowseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::startGui();
        dlg = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), nullptr, Pos{100, 100},
                                             Size{400, 300});
        dlg->create();
        dlg->show();
        browse = dlg->drawingArea()->add<plat::Browse>(Pos{4, 4}, Size{300, 200});
        browse->setFontCompoundName("9.Arial");
        // Columns and movement callbacks are attached before create().
        table.attach(browse);
        // Records each key code, so a test can check the order in which keys reached the callback.
        browse->keyboardCallback = [this](int key) { keys.push_back(key); };
        browse->create();
    }
    void TearDown() override {
        // The dialog goes first; the pump then drains whatever it left in the queue, so the next
        // test starts on an empty queue.
        dlg.reset();
        pump();
    }
    // A shown dialog of that size in place of the fixture's (and its browse).
    void newDialog(Size size) {
        // This also destroys the fixture's browse, but the browse pointer still names it; the
        // caller must assign a new browse before using it.
        dlg.reset();
        dlg = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), nullptr, Pos{100, 100}, size);
        dlg->create();
        dlg->show();
    }
    // Waits up to 0.1 seconds for each event and hands it to its target window. Events without a
    // target are dropped, and the loop ends when APPEVENT returns 0.
    static void pump() {
        Value mp1, mp2;
        plat::Window* target = nullptr;
        while (int ev = plat::APPEVENT(mp1, mp2, target, 0.1))
            if (target) target->handleEvent(ev, mp1, mp2);
    }
    // The key is posted to the browse and the queue is pumped, so it has been handled before the
    // test checks anything.
    void key(int code) {
        plat::POSTAPPEVENT(plat::EVT_KEYBOARD, code, {}, browse);
        pump();
    }
    QAbstractItemModel* model() const {
        return browse->widget()->findChild<QTableView*>()->model();
    }
    // Cell rows and columns count from 1; column 2 is the text column, so this is the text of the
    // top visible row.
    std::string first() const { return browse->cellText(1, 2); }
    std::string current() const { return browse->cellText(browse->rowPos(), 2); }

    std::unique_ptr<plat::Dialog> dlg;
    plat::Browse* browse = nullptr;
    FakeTable table;
    std::vector<int> keys;
};

// Only one screenful is filled, and the table ends up where it started.
TEST_F(BrowseTest, AMillionRecordsCostOnlyTheVisibleRows) {
    table.n = 1'000'000;
    table.pos = 500'000;
    browse->refreshAll();
    const int cap = browse->rowCapacity();
    ASSERT_GT(cap, 5);
    EXPECT_EQ(browse->rowCount(), cap);
    EXPECT_EQ(model()->rowCount(), cap);
    // Two columns, so at most two reads for each shown row.
    EXPECT_LE(table.reads, 2L * cap);
    EXPECT_EQ(table.pos, 500'000) << "the table stands on the cursor's record";
    EXPECT_EQ(current(), "Satz 500000");
}

TEST_F(BrowseTest, KeysMoveTheCursorAndScrollAtTheEdges) {
    table.n = 100;
    browse->goTop();
    const int cap = browse->rowCapacity();
    // The first Down from the top moves the cursor row and the table together.
    key(plat::KEY_DOWN);
    EXPECT_EQ(browse->rowPos(), 2);
    EXPECT_EQ(table.pos, 2);
    // Starting from row 2, cap presses of Down scroll two of them past the bottom. With cap = 10,
    // the top row shows record 3 and the cursor stands on record 12 in row 10.
    for (int i = 0; i < cap; ++i) key(plat::KEY_DOWN);
    EXPECT_EQ(browse->rowPos(), cap) << "the cursor stays on the last row and the rows scroll";
    EXPECT_EQ(first(), "Satz 3");
    EXPECT_EQ(current(), "Satz " + std::to_string(cap + 2));

    // Ctrl+PgDn goes to the last record, and the cursor sits on the last row.
    key(plat::KEY_PGDN + plat::KEY_CTRL_FLAG);
    EXPECT_EQ(table.pos, 100);
    EXPECT_EQ(current(), "Satz 100");
    EXPECT_EQ(browse->rowPos(), cap);
    // At the last record the skipper moves 0, so Down changes nothing.
    key(plat::KEY_DOWN);
    EXPECT_EQ(table.pos, 100);

    key(plat::KEY_PGUP + plat::KEY_CTRL_FLAG);
    EXPECT_EQ(table.pos, 1);
    // Up on the first record leaves both the cursor row and the table on 1.
    key(plat::KEY_UP);
    EXPECT_EQ(browse->rowPos(), 1);
    EXPECT_EQ(table.pos, 1);
    // PgDn moves by a full page of cap records, and PgUp comes back.
    key(plat::KEY_PGDN);
    EXPECT_EQ(table.pos, 1 + cap);
    key(plat::KEY_PGUP);
    EXPECT_EQ(table.pos, 1);

    // Every key reached the callback first, those the browse does not use too.
    key(plat::KEY_F2);
    key(plat::KEY_ESC);
    // The last two recorded keys are the two just sent, in order.
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[keys.size() - 2], plat::KEY_F2);
    EXPECT_EQ(keys.back(), plat::KEY_ESC);
}

TEST_F(BrowseTest, ShortEmptyAndPastTheEndTables) {
    table.n = 3;
    table.pos = 2;
    browse->refreshAll();
    // Three records fit in fewer rows than the capacity, so the browse holds only 3 rows.
    EXPECT_EQ(browse->rowCount(), 3);
    EXPECT_EQ(browse->rowPos(), 2);
    EXPECT_EQ(table.pos, 2);

    table.pos = 4;  // past the end, as after deleting the last record
    browse->refreshAll();
    // The skipper's clamp pulls the table back onto record 3, and the browse shows it as current.
    EXPECT_EQ(table.pos, 3);
    EXPECT_EQ(current(), "Satz 3");

    // With an empty table, neither the browse nor the model keeps any row.
    table.n = 0;
    table.pos = 1;
    browse->refreshAll();
    EXPECT_EQ(browse->rowCount(), 0);
    EXPECT_EQ(model()->rowCount(), 0);
}

TEST_F(BrowseTest, CursorModesAndRefreshOfTheCurrentRow) {
    table.n = 10;
    browse->goTop();
    key(plat::KEY_DOWN);
    // Model rows count from 0: row 1 is the cursor row after one Down, and row 0 is another row.
    const QModelIndex cur = model()->index(1, 1);
    const QModelIndex other = model()->index(0, 1);
    EXPECT_NE(model()->data(cur, Qt::BackgroundRole), model()->data(other, Qt::BackgroundRole));
    // In BROWSE_CURSOR_NONE the cursor row looks like the others; BROWSE_CURSOR_ROW marks it
    // again.
    browse->setCursorMode(plat::BROWSE_CURSOR_NONE);
    EXPECT_EQ(model()->data(cur, Qt::BackgroundRole), model()->data(other, Qt::BackgroundRole));
    browse->setCursorMode(plat::BROWSE_CURSOR_ROW);
    EXPECT_NE(model()->data(cur, Qt::BackgroundRole), model()->data(other, Qt::BackgroundRole));

    // Only the cursor row is read again.
    table.reads = 0;
    browse->refreshCurrent();
    // One row with two columns gives exactly two reads.
    EXPECT_EQ(table.reads, 2);
    // The first model column is Nr.; record 2 displays as "2".
    EXPECT_EQ(model()->data(model()->index(1, 0), Qt::DisplayRole).toString(), "2");
}

TEST_F(BrowseTest, AClickMovesTheTableToItsRow) {
    table.n = 10;
    browse->goTop();
    auto* view = browse->widget()->findChild<QTableView*>();
    // Model row 4 is the fifth visible row; since goTop put record 1 in row 1, it holds record 5.
    const QRect r = view->visualRect(model()->index(4, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    // The click reaches the browse only when the queue is pumped.
    pump();
    EXPECT_EQ(browse->rowPos(), 5);
    EXPECT_EQ(table.pos, 5);
}

}  // namespace

namespace {

TEST(FitColumnWidths, EveryColumnShowsWholeWhereTheRoomAllows) {
    // These widths add up to 698, more than the 610 pixels of room in the case that uses them.
    const std::vector<int> evaluation{108, 108, 242, 70, 70, 100};
    // headings and contents are what each column needs to show its heading or its text whole; 0,
    // the default, means not known.
    struct Case {
        const char* name;
        std::vector<int> widths;
        int room;
        bool hScroll;
        std::vector<int> expected;
        std::vector<int> headings = {};
        std::vector<int> contents = {};
    };
    // Worked examples: "too wide, halved" has 300 wanted and 150 of room, so each column gets
    // half. In "need kept", {100, 50, 100} in 200 pixels is 50 over; the middle column already
    // sits at its need of 50, so the other two give 25 each. In "never below the minimum", the
    // second column rises to 16, so the total of 514 passes the room.
    const Case cases[] = {
        // Nothing known of headings and contents.
        {"fits as given", {60, 100}, 300, false, {60, 100}},
        {"exactly the room", {100, 200}, 300, false, {100, 200}},
        {"too wide, halved", {100, 200}, 150, false, {50, 100}},
        {"the scroll bar pans instead", {100, 200}, 150, true, {100, 200}},
        {"no room known yet", {100, 200}, 0, false, {100, 200}},
        {"the evaluation window", evaluation, 610, false, {94, 95, 211, 61, 62, 87}},
        {"never below the minimum", {1000, 4}, 500, false, {498, 16}},
        // Known: what shows whole is kept first.
        {"need kept", {100, 50, 100}, 200, false, {75, 50, 75}, {}, {50, 50, 50}},
        {"long text borrows", {100, 50, 100}, 250, false, {84, 80, 86}, {}, {30, 80, 40}},
        {"spare room first", {100, 50}, 300, false, {100, 80}, {}, {0, 80}},
        {"long text cut first", {100, 50}, 150, false, {90, 60}, {}, {120, 60}},
        {"widest cut to one",
         {100, 70, 100},
         215,
         false,
         {77, 60, 78},
         {40, 50, 60},
         {90, 60, 150}},
        {"narrow kept", {100, 50, 100}, 200, false, {75, 50, 75}, {40, 30, 40}, {90, 50, 90}},
        {"headings cut", {100, 50, 100}, 150, false, {60, 30, 60}, {80, 50, 80}, {90, 50, 90}},
    };
    // Each column becomes {width, heading need, content need}; missing needs count as 0.
    for (const Case& c : cases) {
        std::vector<plat::ColumnFit> columns;
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            columns.push_back({c.widths[i], i < c.headings.size() ? c.headings[i] : 0,
                               i < c.contents.size() ? c.contents[i] : 0});
        // The case name is printed on failure.
        EXPECT_EQ(plat::fitColumnWidths(columns, c.room, c.hScroll), c.expected) << c.name;
    }
}

// A browse of 614 pixels with the six widths of the evaluation window must fit within its
// viewport.
TEST_F(BrowseTest, EveryColumnShowsWithoutAHorizontalScrollBar) {
    newDialog(Size{700, 300});
    // This replaces the pointer that newDialog left naming the destroyed browse.
    browse = dlg->drawingArea()->add<plat::Browse>(Pos{4, 4}, Size{614, 200});
    for (int w : {108, 108, 242, 70, 70, 100})
        browse->addColumn("Umsatz", w, [] { return Value(1.0); });
    browse->create();
    auto* view = browse->widget()->findChild<QTableView*>();
    const int last = browse->colCount() - 1;
    // The right edge of the last column lies inside the viewport, so nothing needs horizontal
    // scrolling.
    EXPECT_LE(view->columnViewportPosition(last) + view->columnWidth(last),
              view->viewport()->width());
    // The last column is not squeezed down to almost nothing.
    EXPECT_GT(view->columnWidth(last), 60);

    // A narrower browse fits again.
    browse->setSize({400, 200});
    EXPECT_LE(view->columnViewportPosition(last) + view->columnWidth(last),
              view->viewport()->width());
}

// The evaluation window's six columns in its 614 pixels, less room than they add up to: the fit
// takes the missing width from the columns with width to spare, so the date, the numbers and
// every heading show whole. Where even the needs pass the room, what is cut is named.
TEST_F(BrowseTest, TheFitKeepsWhatEachColumnNeedsToShow) {
    newDialog(Size{700, 400});
    browse = dlg->drawingArea()->add<plat::Browse>(Pos{4, 4}, Size{614, 350},
                                                   plat::PresParam{{}, {}, "9.Arial"});
    // A fresh table, so the counters and position from SetUp do not carry over; these columns
    // return fixed values rather than reading pos.
    table = {};
    table.n = 3;
    table.attachMoves(browse);
    struct Col {
        const char* heading;
        int width;
        Value value;
    };
    const Col cols[] = {
        {"Warengruppe", 108, Value("12")},
        {"Artikel-Nr.", 108, Value("4000000000001")},
        {"Artikel-Bezeichnung", 242, Value("Kleinbildfilm 36 Aufnahmen")},
        {"Menge Vk.", 70, Value(plat::STR(3, 10))},
        {"letzter Vk.", 70, Value(plat::Date::fromYmd(2026, 12, 31))},
        {"Umsatz", 100, Value(plat::STR(1234.5, 10, 2))},
    };
    // Each callback holds its own copy of the column's value.
    for (const Col& c : cols) browse->addColumn(c.heading, c.width, [v = c.value] { return v; });
    browse->create();
    browse->refreshAll();
    // Pumping lets queued events run before the widths are measured.
    pump();
    auto* view = browse->widget()->findChild<QTableView*>();
    // Column 5 shows the date value as text.
    EXPECT_EQ(browse->cellText(1, 5), "31.12.2026");
    // An empty result means no cell and no heading is cut.
    EXPECT_EQ(plat::cutText(view).toStdString(), "");
    int sum = 0;
    for (int c = 0; c < browse->colCount(); ++c) sum += view->columnWidth(c);
    // The fitted widths use the viewport's whole width, no more and no less.
    EXPECT_EQ(sum, view->viewport()->width());

    // Hidden, so the app-wide check does not count it: a narrower browse cuts a cell, then a
    // heading, and says which.
    dlg->hide();
    // At 460 pixels, a cell of the second column is cut first; at 300 pixels, a heading is cut as
    // well.
    browse->setSize({460, 350});
    EXPECT_EQ(plat::cutText(view).toStdString(), "4000000000001");
    browse->setSize({300, 350});
    EXPECT_EQ(plat::cutText(view).toStdString(), "Warengruppe");
}

}  // namespace
