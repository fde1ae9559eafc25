// The character-cell window and the text-mode functions that write into it and read its keys.
#include "platform/gui/textmode.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "platform/gui/crtwindow.h"
#include "platform/gui/events.h"
#include "support/gui_app.h"

namespace {

using plat::CellColor;

// Each case gives the colour string and the expected foreground/background pair. Only the first
// pair counts ("W/N,N/W" gives {7, 0}), "+" adds 8 to the foreground and "*" adds 8 to the
// background ("W+/N*" gives {15, 8}), and letters match in either case. An unknown letter leaves
// the foreground at 7 ("Q/W" gives {7, 7}), and a missing background is 0 ("G" gives {2, 0}).
TEST(TextMode, ColourStringsGiveTheStandardPair) {
    const struct {
        const char* colors;
        CellColor expected;
    } cases[] = {
        {"W/N,N/W", {7, 0}}, {"N/W", {0, 7}},    {"GR+/B", {14, 1}}, {"BG/R", {3, 4}},
        {"rb+/gb", {13, 3}}, {"W+/N*", {15, 8}}, {"15/1", {15, 1}},  {"N+/W", {8, 7}},
        {"Q/W", {7, 7}},     {"", {7, 0}},       {"G", {2, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::standardColor(c.colors), c.expected) << c.colors;
}

// Each test gets a fresh 5-row by 12-column text window, made the application window and given
// focus, with the colour set to "W/N". TearDown undoes these steps in reverse, so the window is
// destroyed only after it has stopped being the application window.
class CrtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::startGui();
        crt = std::make_unique<plat::CrtWindow>(plat::APPDESKTOP(), nullptr, plat::Pos{20, 30}, 5,
                                                12);
        crt->title = "Text";
        crt->create();
        old = plat::SETAPPWINDOW(crt.get());
        plat::SETAPPFOCUS(crt.get());
        oldColor = plat::SETCOLOR("W/N");
    }
    void TearDown() override {
        plat::SETCOLOR(oldColor);
        plat::SETAPPWINDOW(old);
        crt.reset();
    }
    std::string row(int r) { return crt->rowText(r); }

    std::unique_ptr<plat::CrtWindow> crt;
    plat::Window* old = nullptr;
    std::string oldColor;
};

// MAXROW and MAXCOL give the last index, not the count: 5 rows give 4 and 12 columns give 11. Each
// cell is 8 by 16 pixels, so the widget is 96 by 80. While no text window is set, the limits fall
// back to 24 and 79, and DISPOUT writes nowhere; row 0 stays blank.
TEST_F(CrtTest, TheGridIsSizedByItsCells) {
    EXPECT_EQ(plat::MAXROW(), 4);
    EXPECT_EQ(plat::MAXCOL(), 11);
    EXPECT_EQ(crt->widget()->size(), QSize(12 * 8, 5 * 16));
    EXPECT_EQ(crt->currentPos(), (plat::Pos{20, 30}));
    plat::SETAPPWINDOW(old);
    EXPECT_EQ(plat::MAXROW(), 24);  // no text window: a 25 x 80 screen, and no output
    EXPECT_EQ(plat::MAXCOL(), 79);
    plat::DISPOUT("lost");
    plat::SETAPPWINDOW(crt.get());
    EXPECT_EQ(row(0), std::string(12, ' '));
}

// Writing "ab" at column 2 leaves the cursor at column 4. Only the first pair of SETCOLOR is used
// for output, and a colour passed to DISPOUT applies to that call alone. "123456" written at
// column 9 keeps only 3 characters, yet the cursor still moves to column 12, one past the last
// column.
TEST_F(CrtTest, OutputGoesToTheCursorInTheStandardColourAndIsClipped) {
    plat::SETPOS(1, 2);
    plat::DISPOUT("ab");
    EXPECT_EQ(plat::ROW(), 1);
    EXPECT_EQ(plat::COL(), 4);
    plat::SETCOLOR("GR+/B,N/W");
    plat::DISPOUT("\xC9\xCD");  // box-drawing characters of the code page
    plat::SETPOS(2, 9);
    plat::DISPOUT("123456", "R/W");
    EXPECT_EQ(row(1), "  ab\xC9\xCD      ");
    EXPECT_EQ(row(2), "         123");
    EXPECT_EQ(plat::COL(), 12);
    EXPECT_EQ(crt->colorAt(1, 2), (CellColor{7, 0}));
    EXPECT_EQ(crt->colorAt(1, 4), (CellColor{14, 1}));
    EXPECT_EQ(crt->colorAt(2, 11), (CellColor{4, 7}));
    // What is drawn: the cell's background colour fills it.
    const QImage shot = crt->widget()->grab().toImage();
    // The pixel at (32, 17) lies just inside cell (1, 4), whose background is colour 1.
    EXPECT_EQ(shot.pixelColor(4 * 8 + 0, 1 * 16 + 1), QColor(0x0000AA));
}

// Rows 0 to 4 are filled with 'a' to 'e' so that every shifted cell can be recognised.
TEST_F(CrtTest, ScrollMovesARectangleAndClearsWhatComesFree) {
    for (int r = 0; r < 5; ++r) {
        plat::SETPOS(r, 0);
        plat::DISPOUT(std::string(12, static_cast<char>('a' + r)));
    }
    plat::SETCOLOR("N/W");
    // The arguments are top 1, left 2, bottom 3, right 5 and a count of 1. Rows 1 to 3 within
    // columns 2 to 5 move up one row, and the row freed at the bottom is blanked in the current
    // colour N/W, {0, 7}. Cells outside the rectangle keep their letters.
    plat::SCROLL(1, 2, 3, 5, 1);  // up by one row
    EXPECT_EQ(row(0), "aaaaaaaaaaaa");
    EXPECT_EQ(row(1), "bbccccbbbbbb");
    EXPECT_EQ(row(2), "ccddddcccccc");
    EXPECT_EQ(row(3), "dd    dddddd");
    EXPECT_EQ(crt->colorAt(3, 2), (CellColor{0, 7}));
    // A negative sixth argument shifts columns 0 to 3 of row 0 right by one and blanks column 0.
    // SCROLL with no arguments then blanks the whole window.
    plat::SCROLL(0, 0, 0, 3, 0, -1);  // right by one column
    EXPECT_EQ(row(0), " aaaaaaaaaaa");
    plat::SCROLL();
    for (int r = 0; r < 5; ++r) EXPECT_EQ(row(r), std::string(12, ' '));
}

// SETMOUSE(true) shows the arrow pointer over the widget and SETMOUSE(false) hides it. Each setter
// returns the previous value, and that value is used to restore the setting.
TEST_F(CrtTest, CursorAndMouseSettingsReturnTheirOldValues) {
    const int cursor = plat::SETCURSOR(plat::SC_SPECIAL1);
    EXPECT_EQ(plat::SETCURSOR(cursor), plat::SC_SPECIAL1);
    const bool mouse = plat::SETMOUSE(true);
    EXPECT_EQ(crt->widget()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(plat::SETMOUSE(false));
    EXPECT_EQ(crt->widget()->cursor().shape(), Qt::BlankCursor);
    plat::SETMOUSE(mouse);
}

// INKEY with no argument or 0.05 returns 0 when no key is queued. INKEY(0) waits until the clicks
// posted 20 ms later arrive. An unshifted A reads as 'a', and the F2 still queued behind it is
// returned at once as KEY_F2.
TEST_F(CrtTest, InkeyReadsTheKeysTypedInTheWindow) {
    EXPECT_EQ(plat::INKEY(), 0);  // nothing waiting
    EXPECT_EQ(plat::INKEY(0.05), 0);
    testsupport::later(20, [this] {
        QTest::keyClick(crt->widget()->windowHandle(), Qt::Key_A);
        QTest::keyClick(crt->widget()->windowHandle(), Qt::Key_F2);
    });
    EXPECT_EQ(plat::INKEY(0), 'a');
    EXPECT_EQ(plat::INKEY(), plat::KEY_F2);
}

// Closing the widget only queues EVT_CLOSE, aimed at the text window; the window stays visible
// until the program acts on the event.
TEST_F(CrtTest, TheCloseBoxIsARequestOnly) {
    crt->widget()->close();
    plat::Value mp1, mp2;
    plat::Window* target = nullptr;
    EXPECT_EQ(plat::APPEVENT(mp1, mp2, target, 10), plat::EVT_CLOSE);
    EXPECT_EQ(target, crt.get());
    EXPECT_TRUE(crt->widget()->isVisible());
}

}  // namespace
