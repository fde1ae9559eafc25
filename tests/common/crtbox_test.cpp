// Centring in the parent, and the text-window box over the application window.
#include "common/crtbox.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/error/errorobject.h"
#include "platform/gui/controls.h"
#include "platform/gui/crtwindow.h"
#include "platform/gui/events.h"
#include "platform/gui/textmode.h"
#include "support/gui_app.h"

namespace {

using plat::Pos;
using plat::Size;

TEST(CenterXbp, KeepsTheHalfPixelInItsResult) {
    testsupport::startGui();
    plat::Dialog dlg(plat::APPDESKTOP(), nullptr, {10, 10}, {400, 300});
    dlg.create();
    auto* parent = dlg.drawingArea()->add<plat::Static>(Pos{0, 0}, Size{300, 200});
    parent->create();
    auto* child = parent->add<plat::PushButton>(Pos{0, 0}, Size{100, 51});
    child->create();
    // Worked: (300 - 100) / 2 = 100 and (200 - 51) / 2 = 74.5. The result keeps the half, while
    // the widget can only be placed at 74.
    EXPECT_EQ(vok::CENTERXBP(child), (vok::PosF{100, 74.5}));
    EXPECT_EQ(child->currentPos(), (Pos{100, 74}));
}

// An application window of 25 x 80 cells of 8 x 16 pixels.
class CrtBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::startGui();
        app = std::make_unique<plat::CrtWindow>(plat::APPDESKTOP(), nullptr, Pos{50, 40}, 25, 80);
        app->title = "Anwendung";
        app->create();
        // The previous application window and colour are kept for TearDown; the text at row 3,
        // column 3 is checked later to be untouched.
        old = plat::SETAPPWINDOW(app.get());
        plat::SETAPPFOCUS(app.get());
        oldColor = plat::SETCOLOR("GR+/B");
        plat::SETPOS(3, 3);
        plat::DISPOUT("underneath");
    }
    void TearDown() override {
        plat::SETCOLOR(oldColor);
        plat::SETAPPWINDOW(old);
        app.reset();
    }
    static plat::CrtWindow* box() { return plat::textWindow(); }
    static QWidget* boxWidget() {
        // Any visible top-level text window other than the application window; null once CRTBOX
        // has closed its box.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() != "Anwendung" &&
                w->property("platWindow").isValid() &&
                dynamic_cast<plat::CrtWindow*>(plat::Window::fromWidget(w)))
                return w;
        return nullptr;
    }

    std::unique_ptr<plat::CrtWindow> app;
    plat::Window* old = nullptr;
    std::string oldColor;
};

TEST_F(CrtBoxTest, TheBoxLiesExactlyOverItsRowsAndColumns) {
    Pos pos;
    int rows = 0, cols = 0;
    QPoint boxTopLeft;
    // Arguments are top, left, bottom and right rows and columns, title and callback; CRTBOX
    // returns the callback's value.
    const plat::Value result = vok::CRTBOX(5, 10, 15, 49, std::string("Auswahl"), [&] {
        plat::CrtWindow* b = box();
        EXPECT_NE(b, app.get());
        pos = b->currentPos();
        rows = b->rows();
        cols = b->cols();
        boxTopLeft = b->widget()->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(b->widget()->windowTitle(), "Auswahl");
        EXPECT_EQ(b->modalState(), plat::MODAL_APPLICATION);
        EXPECT_EQ(b->fontWidth, 8);
        EXPECT_EQ(b->fontHeight, 16);
        return plat::Value(42);
    });
    EXPECT_EQ(result, plat::Value(42));
    EXPECT_EQ(rows, 11);
    EXPECT_EQ(cols, 40);
    // Worked: rows 15 - 5 + 1 = 11 and columns 49 - 10 + 1 = 40. x = 50 + 10 * 8. y counts from
    // the bottom: 40 + (24 - 15) * 16 = 184, with nine rows below row 15.
    EXPECT_EQ(pos, (Pos{50 + 80, 40 + (24 - 15) * 16}));
    // Cell (5, 10) of the application window is the box's first cell.
    EXPECT_EQ(boxTopLeft, app->widget()->mapToGlobal(QPoint(10 * 8, 5 * 16)));
    // After the box closes, the application window and focus are back on the original window.
    EXPECT_EQ(plat::SETAPPWINDOW(), app.get());
    EXPECT_EQ(plat::SETAPPFOCUS(), app.get());
    EXPECT_EQ(boxWidget(), nullptr);
    EXPECT_EQ(app->rowText(3).substr(3, 10), "underneath");  // what lay beneath is untouched
}

TEST_F(CrtBoxTest, WithoutArgumentsTheBoxCoversTheWholeWindow) {
    // Empty arguments default to the whole application window and a title of one blank.
    vok::CRTBOX({}, {}, {}, {}, {}, [&] {
        EXPECT_EQ(box()->currentPos(), app->currentPos());
        EXPECT_EQ(box()->rows(), 25);
        EXPECT_EQ(box()->cols(), 80);
        EXPECT_EQ(box()->widget()->windowTitle(), " ");
        return plat::Value();
    });
}

TEST_F(CrtBoxTest, StartsClearedInBlackOnWhiteAndWritesInTheCallersColour) {
    // The cursor shape is set first so the box can be seen to keep it.
    const int cursor = plat::SETCURSOR(plat::SC_SPECIAL1);
    vok::CRTBOX(2, 2, 6, 20, {}, [&] {
        plat::CrtWindow* b = box();
        EXPECT_EQ(b->colorAt(0, 0), (plat::CellColor{0, 7}));
        EXPECT_EQ(b->colorAt(4, 18), (plat::CellColor{0, 7}));
        // Columns 2 through 20 give 19 cells, all blank.
        EXPECT_EQ(b->rowText(0), std::string(19, ' '));
        EXPECT_EQ(plat::ROW(), 0);
        EXPECT_EQ(plat::COL(), 0);
        EXPECT_EQ(plat::SETCOLOR(), "GR+/B");
        EXPECT_EQ(plat::SETCURSOR(), plat::SC_SPECIAL1);
        EXPECT_TRUE(plat::SETMOUSE());
        plat::DISPOUT("x");
        // {14, 1} is the GR+/B set before the call, not the box's starting black on white.
        EXPECT_EQ(b->colorAt(0, 0), (plat::CellColor{14, 1}));
        return plat::Value();
    });
    plat::SETCURSOR(cursor);
}

TEST_F(CrtBoxTest, ACallbackDrawsAFormAndReadsTheKeysTypedInIt) {
    // Types into the box while the callback waits in INKEY(0); the loop ends on Enter.
    testsupport::later(50, [] {
        QWidget* w = boxWidget();
        ASSERT_NE(w, nullptr);
        testsupport::typeText(w->windowHandle(), "ok");
        QTest::keyClick(w->windowHandle(), Qt::Key_Return);
    });
    const plat::Value typed = vok::CRTBOX(8, 20, 12, 50, std::string(" Name "), [] {
        plat::SETPOS(1, 2);
        plat::DISPOUT("Name: ");
        std::string text;
        for (int key = plat::INKEY(0); key != plat::KEY_ENTER; key = plat::INKEY(0)) {
            text += static_cast<char>(key);
            plat::DISPOUT(std::string(1, static_cast<char>(key)));
        }
        // The two leading blanks come from SETPOS(1, 2).
        EXPECT_EQ(box()->rowText(1).substr(0, 10), "  Name: ok");
        return plat::Value(text);
    });
    EXPECT_EQ(typed, plat::Value("ok"));
}

TEST_F(CrtBoxTest, BoxesNestOverTheirOwnApplicationWindow) {
    Pos inner;
    vok::CRTBOX(5, 10, 15, 49, {}, [&] {
        plat::CrtWindow* outer = box();
        vok::CRTBOX(1, 1, 2, 2, {}, [&] {
            inner = box()->currentPos();
            return plat::Value();
        });
        EXPECT_EQ(plat::SETAPPWINDOW(), outer);
        // The inner box is placed in the outer one's cells. The outer box has rows 0 to 10, so y =
        // outer y + (10 - 2) * 16, and x = outer x + 1 * 8.
        EXPECT_EQ(inner, (Pos{outer->currentPos().x + 8, outer->currentPos().y + (10 - 2) * 16}));
        return plat::Value();
    });
    EXPECT_EQ(plat::SETAPPWINDOW(), app.get());
}

TEST_F(CrtBoxTest, AWindowThatIsNoTextWindowBreaksWithAnErrorObject) {
    plat::Dialog dlg(plat::APPDESKTOP(), nullptr, {10, 10}, {200, 100});
    dlg.create();
    // A dialog as application window has no text cells to place the box on.
    plat::SETAPPWINDOW(&dlg);
    bool ran = false;
    try {
        vok::CRTBOX(1, 2, {}, 4, std::string("T"), [&] {
            ran = true;
            return plat::Value();
        });
        ADD_FAILURE() << "no break";
    } catch (const plat::Break& b) {
        const plat::ErrorObject* e = b.error();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->operation, "CrtBox");
        EXPECT_EQ(e->args,
                  (std::vector<plat::Value>{plat::Value(1), plat::Value(2), plat::Value(),
                                            plat::Value(4), plat::Value("T"), plat::Value()}));
        EXPECT_FALSE(e->canDefault || e->canRetry || e->canSubstitute);
        EXPECT_NE(e->description.find("Textfenster"), std::string::npos);
    }
    // The callback never runs, and the dialog stays the application window.
    EXPECT_FALSE(ran);
    EXPECT_EQ(plat::SETAPPWINDOW(), &dlg);
}

}  // namespace
