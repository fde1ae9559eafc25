/*
 * Tests PROGRESSBAR on a dialog made fresh for each test, with a Static caption line handed to the
 * bar when it is added. Most tests add the bar without create(), so no drawing thread runs and the
 * wake signal set by INCREMENT or STEPS stays for wait() to report; the thread tests create it and
 * poll with eventually(). The parameterised cases check how MINIMUM, MAXIMUM, CURRENT and
 * INCREMENT move the range, current value and drawn position, the caption tests check the
 * record-number text, and render() is checked as a function from size, position, range and colour
 * to an image.
 */
#include "data/progressbar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/gui/events.h"
#include "platform/gui/window.h"
#include "platform/table/table.h"
#include "support/temp_cwd.h"

namespace vok {
namespace {

using namespace std::chrono_literals;

class ProgressBar : public ::testing::Test {
  protected:
    // The GUI is initialised once for the whole suite, before any dialog is built.
    static void SetUpTestSuite() { plat::initGui(); }

    void SetUp() override {
        // The dialog is created before its children, and the Static and every bar live in its
        // drawing area, so destroying the dialog in TearDown takes them all down.
        dlg_ = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), plat::APPDESKTOP(),
                                              plat::Pos{100, 100}, plat::Size{420, 200});
        dlg_->create();
        text_ = dlg_->drawingArea()->add<plat::Static>(plat::Pos{10, 40}, plat::Size{300, 16});
        text_->create();
    }

    void TearDown() override { dlg_->destroy(); }

    // With create false the bar has no thread yet, so fields such as maxWait can be set before
    // create() starts it; text_ is the caption line INCREMENT writes to.
    PROGRESSBAR* makeBar(bool create = true) {
        auto* bar =
            dlg_->drawingArea()->add<PROGRESSBAR>(plat::Pos{10, 10}, plat::Size{290, 16}, text_);
        if (create) bar->create();
        return bar;
    }

    // Waits (pumping the queue) until cond holds or a generous limit passes; a hang check only.
    static bool eventually(const std::function<bool()>& cond) {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!cond()) {
            // Returning false instead of failing lets each caller choose EXPECT or ASSERT.
            if (std::chrono::steady_clock::now() > limit) return false;
            plat::SLEEP(1);
        }
        return true;
    }

    std::unique_ptr<plat::Dialog> dlg_;
    plat::Static* text_ = nullptr;
};

// Defaults before create(): range 0..100, position and drawn position 0.
TEST_F(ProgressBar, StartsAtZeroOfAHundred) {
    PROGRESSBAR* bar = makeBar(false);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->current(), 0);
    EXPECT_EQ(bar->drawn(), 0);
    EXPECT_EQ(bar->every, 100);
    EXPECT_EQ(bar->maxWait.load(), 100);
    EXPECT_EQ(bar->color.load(), plat::COLOR_DARKBLUE);
    EXPECT_EQ(bar->squares(), 2);
    EXPECT_EQ(bar->type, plat::STATIC_RECESSEDBOX);
}

TEST_F(ProgressBar, SquaresOfTheCreatedControl) {
    PROGRESSBAR* bar = makeBar(false);
    // With this wait no pass redraws before the check, so squares() shows the count fixed by
    // creating the control.
    bar->maxWait = 100000;  // no pass redraws before the check
    bar->create();
    EXPECT_EQ(bar->squares(), 37);
}

// A named sequence of assignments and the minimum, maximum, current and drawn values expected
// after it; PrintTo prints only the name so a failure shows which rule broke.
struct AssignCase {
    const char* what;
    std::function<void(PROGRESSBAR&)> assign;
    double minimum, maximum, current, drawn;
};

void PrintTo(const AssignCase& c, std::ostream* os) { *os << c.what; }

class Assignments : public ProgressBar, public ::testing::WithParamInterface<AssignCase> {};

TEST_P(Assignments, Range) {
    const AssignCase& c = GetParam();
    PROGRESSBAR* bar = makeBar(false);
    c.assign(*bar);
    EXPECT_EQ(bar->minimum(), c.minimum);
    EXPECT_EQ(bar->maximum(), c.maximum);
    EXPECT_EQ(bar->current(), c.current);
    EXPECT_EQ(bar->drawn(), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Assignments,
    ::testing::Values(AssignCase{"a minimum above the maximum swaps",
                                 [](PROGRESSBAR& b) {
                                     b.MAXIMUM(3);
                                     // MINIMUM(5) exceeds the maximum 3, so the two swap to 3..5,
                                     // and current and drawn go to the new minimum 3.
                                     b.MINIMUM(5);
                                 },
                                 3, 5, 3, 3},
                      AssignCase{"a maximum below the minimum swaps",
                                 [](PROGRESSBAR& b) {
                                     b.MINIMUM(1);
                                     // MAXIMUM(0) is below the minimum 1, so the range becomes
                                     // 0..1 and current and drawn 0.
                                     b.MAXIMUM(0);
                                 },
                                 0, 1, 0, 0},
                      AssignCase{"a minimum sets current", [](PROGRESSBAR& b) { b.MINIMUM(7); }, 7,
                                 100, 7, 7},
                      AssignCase{"a maximum sets current to the minimum",
                                 [](PROGRESSBAR& b) {
                                     b.CURRENT(50);
                                     // Setting the maximum resets current and drawn to the
                                     // minimum, so the 50 set before becomes 0.
                                     b.MAXIMUM(2000);
                                 },
                                 0, 2000, 0, 0},
                      AssignCase{"current moves the drawn position",
                                 [](PROGRESSBAR& b) { b.CURRENT(42); }, 0, 100, 42, 42},
                      AssignCase{"current takes only numbers",
                                 [](PROGRESSBAR& b) {
                                     b.CURRENT(42);
                                     // A string and an empty Value are ignored; current and drawn
                                     // keep 42.
                                     b.CURRENT(plat::Value("50"));
                                     b.CURRENT(plat::Value());
                                 },
                                 0, 100, 42, 42},
                      AssignCase{"INCREMENT moves only the drawn position",
                                 [](PROGRESSBAR& b) { b.INCREMENT(77); }, 0, 100, 0, 77}));

TEST_F(ProgressBar, CaptionOnlyAtMultiplesOfEvery) {
    PROGRESSBAR* bar = makeBar(false);  // no thread: the signal stays set for the check
    text_->setCaption("start");
    struct Step {
        double pos;
        std::string caption;
        bool woken;
    };
    // With every at 100, position 50 leaves "start" and sets no signal; 100 and 200 write the
    // position right-aligned after "Daten-Satz Nr.:" and wake; 150 keeps the text of 100.
    for (const Step& s : {Step{50, "start", false}, Step{100, "Daten-Satz Nr.:       100", true},
                          Step{150, "Daten-Satz Nr.:       100", false},
                          Step{200, "Daten-Satz Nr.:       200", true}}) {
        EXPECT_TRUE(bar->INCREMENT(s.pos));
        EXPECT_EQ(bar->drawn(), s.pos);
        EXPECT_EQ(text_->getCaption(), s.caption) << s.pos;
        // wait(1) takes the signal, so at 150 it reports false although 100 set it one step
        // earlier.
        EXPECT_EQ(bar->wait(1), s.woken) << s.pos;
    }
    // With every at 10, position 230 is a multiple and writes its caption.
    bar->every = 10;
    bar->INCREMENT(230);
    EXPECT_EQ(text_->getCaption(), "Daten-Satz Nr.:       230");
}

// Two dialogs with a bar each, one opened over the other (the export over the new-evaluation
// dialog): each bar writes only into its own dialog's caption line, whichever is in front.
TEST_F(ProgressBar, IncrementWritesTheCaptionOfItsOwnDialog) {
    PROGRESSBAR* outerBar = makeBar(false);
    // The inner dialog has dlg_ as its owner and lies over it, yet each bar writes only to the
    // Static it was given.
    plat::Dialog inner(plat::APPDESKTOP(), dlg_.get(), plat::Pos{150, 150}, plat::Size{420, 200});
    inner.create();
    auto* innerText =
        inner.drawingArea()->add<plat::Static>(plat::Pos{10, 40}, plat::Size{300, 16});
    innerText->create();
    auto* innerBar =
        inner.drawingArea()->add<PROGRESSBAR>(plat::Pos{10, 10}, plat::Size{290, 16}, innerText);
    innerBar->INCREMENT(100);
    EXPECT_EQ(innerText->getCaption(), "Daten-Satz Nr.:       100");
    EXPECT_EQ(text_->getCaption(), "");
    outerBar->INCREMENT(300);
    EXPECT_EQ(text_->getCaption(), "Daten-Satz Nr.:       300");
    EXPECT_EQ(innerText->getCaption(), "Daten-Satz Nr.:       100");
    // With the inner dialog gone, the outer bar still writes its own caption line.
    inner.destroy();
    outerBar->INCREMENT(400);
    EXPECT_EQ(text_->getCaption(), "Daten-Satz Nr.:       400");
}

TEST_F(ProgressBar, IncrementWithoutPositionTakesTheRecordNumber) {
    testsupport::TempCwd dir;
    plat::table::DBCREATE(dir.path("T.DBF"), {{"NAME", 'C', 4, 0}});
    ASSERT_TRUE(plat::table::DBUSEAREA(dir.path("T.DBF"), "T", plat::table::OpenMode::Exclusive));
    for (int i = 0; i < 12; ++i) plat::table::DBAPPEND();
    plat::table::DBGOTO(12);

    PROGRESSBAR* bar = makeBar(false);
    // every at 4 makes record 12 a multiple, so INCREMENT() with no position writes the caption
    // for 12.
    bar->every = 4;
    bar->INCREMENT();
    EXPECT_EQ(bar->drawn(), 12);
    EXPECT_EQ(text_->getCaption(), "Daten-Satz Nr.:        12");
    // The table is closed so no work area stays open into later tests.
    plat::table::DBCLOSEALL();
}

TEST_F(ProgressBar, Steps) {
    PROGRESSBAR* bar = makeBar(false);
    bar->MAXIMUM(200);
    // 60 of the range 0..200 is the 30 % at the end of the caption; STEPS also sets the signal
    // that wait(1) reports.
    EXPECT_TRUE(bar->STEPS(60, "Satz:", text_));
    EXPECT_EQ(bar->drawn(), 60);
    EXPECT_EQ(text_->getCaption(), "Satz:    2" + std::string(25, ' ') + "      30 %");
    EXPECT_TRUE(bar->wait(1));
}

// Counts columns whose middle-row pixel is not fully transparent, that is, how far the drawn
// squares reach.
int filledColumns(const QImage& img) {
    int n = 0;
    for (int x = 0; x < img.width(); ++x) {
        if (qAlpha(img.pixel(x, img.height() / 2)) != 0) ++n;
    }
    return n;
}

TEST(ProgressBarPicture, BeyondTheRangeIsAFullBar) {
    const plat::Size size{290, 16};
    const QImage full = PROGRESSBAR::render(size, 100, 0, 100, plat::COLOR_DARKBLUE);
    // A position of 5000 beyond the maximum 100 draws the same picture as 100; position 0 and the
    // empty range 50..50 draw nothing.
    EXPECT_EQ(PROGRESSBAR::render(size, 5000, 0, 100, plat::COLOR_DARKBLUE), full);
    EXPECT_GT(filledColumns(full), 0);
    EXPECT_LT(filledColumns(full), 286);
    EXPECT_EQ(filledColumns(PROGRESSBAR::render(size, 0, 0, 100, plat::COLOR_DARKBLUE)), 0);
    EXPECT_EQ(filledColumns(PROGRESSBAR::render(size, 50, 50, 50, plat::COLOR_DARKBLUE)), 0);
    // Squares sit inside the box's frame: the outermost rows and columns stay clear.
    for (int x = 0; x < full.width(); ++x) {
        EXPECT_EQ(qAlpha(full.pixel(x, 0)), 0);
        EXPECT_EQ(qAlpha(full.pixel(x, full.height() - 1)), 0);
    }
    // The pixel at column 5, middle row, is opaque RGB 0,0,128 for COLOR_DARKBLUE.
    EXPECT_EQ(full.pixel(5, 8), QColor(0, 0, 128).rgba());
}

TEST_F(ProgressBar, TheThreadRedrawsForANewSize) {
    PROGRESSBAR* bar = makeBar();
    bar->maxWait = 5;
    // maxWait 5 lets the thread redraw soon. SETSIZE changes currentSize at once, while squares()
    // follows only when the thread redraws.
    EXPECT_TRUE(eventually([&] { return bar->squares() == 44; }));
    bar->SETSIZE({150, 16});
    EXPECT_EQ(bar->currentSize(), (plat::Size{150, 16}));
    EXPECT_TRUE(eventually([&] { return bar->squares() == 22; }));
}

TEST_F(ProgressBar, DestroyWhileTheThreadWaitsReturnsAtOnce) {
    PROGRESSBAR* bar = makeBar(false);
    // A pass waits up to 1000 s here, so destroy must wake the thread instead of waiting out that
    // time.
    bar->maxWait = 100000;  // a pass would wait for 1000 seconds
    bar->create();
    ASSERT_TRUE(eventually([&] { return bar->active(); }));
    plat::SLEEP(5);  // the first pass is waiting for the signal now
    const auto start = std::chrono::steady_clock::now();
    bar->destroy();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "destroy waited for the time-out";
    EXPECT_FALSE(bar->active());
}

TEST_F(ProgressBar, DestroyingTheDialogEndsTheThread) {
    PROGRESSBAR* bar = makeBar(false);
    bar->maxWait = 100000;
    bar->create();
    ASSERT_TRUE(eventually([&] { return bar->active(); }));
    // No check follows: the test fails only by hanging or crashing when destroying the dialog does
    // not end the bar's thread.
    dlg_->destroy();  // takes the bar with it
}

TEST_F(ProgressBar, IncrementsWhileTheThreadDraws) {
    // Many positions, every one of them waking the thread: the values the thread reads change
    // under it all the time (ThreadSanitizer checks this run).
    PROGRESSBAR* bar = makeBar();
    // MINIMUM comes first because MAXIMUM resets current to the minimum; every at 1 makes each
    // position write the caption and wake the thread.
    bar->MINIMUM(1);
    bar->every = 1;
    bar->MAXIMUM(20000);
    for (int i = 1; i <= 20000; ++i) {
        bar->INCREMENT(i);
        // At i = 5000, 10000, 15000 and 20000 the width becomes 205, 210, 215 and 220, so the
        // thread also meets size changes during the run.
        if (i % 5000 == 0) bar->SETSIZE({200 + i / 1000, 16});
    }
    EXPECT_EQ(text_->getCaption(), "Daten-Satz Nr.:     20000");
    bar->destroy();
}

}  // namespace
}  // namespace vok
