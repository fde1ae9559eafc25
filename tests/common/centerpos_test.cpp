// Centring and the self-closing info box.
#include "common/centerpos.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "data/dialog_support.h"
#include "platform/gui/controls.h"
#include "support/gui_app.h"

namespace {

using plat::Pos;
using plat::Size;

// Worked: (1024 - 250) / 2 = 387 and (768 - 230) / 2 = 269. kCenterHigher adds 72 to y here. Odd
// sizes drop the half: (1024 - 251) / 2 = 386.5 gives 386. Oversized windows go negative: (768 -
// 801) / 2 = -16.5 gives -16.
TEST(CenterPos, CentresAndDropsHalves) {
    const struct {
        Size size, ref;
        int offset;
        Pos expected;
    } cases[] = {
        {{250, 230}, {1024, 768}, 0, {387, 269}},
        {{250, 230}, {1024, 768}, vok::kCenterHigher, {387, 341}},
        {{251, 231}, {1024, 768}, 0, {386, 268}},
        {{1100, 800}, {1024, 768}, 0, {-38, -16}},
        {{1101, 801}, {1024, 768}, 0, {-38, -16}},  // cut towards zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(vok::CENTERPOS(c.size, c.ref, c.offset), c.expected)
            << c.size.w << "x" << c.size.h << " in " << c.ref.w << "x" << c.ref.h;
}

class CenterBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::startGui();
        owner = std::make_unique<plat::Dialog>(plat::APPDESKTOP(), nullptr, Pos{100, 100},
                                               Size{378, 170});
        // Counts keys that reach the owner, so the first test can show the box's key never gets
        // there.
        owner->keyboardCallback = [this](int) { ++ownerKeys; };
        owner->create();
        owner->show();
        plat::SETAPPFOCUS(owner.get());
    }
    std::unique_ptr<plat::Dialog> owner;
    int ownerKeys = 0;
};

// Null once the box is gone, which the end checks use.
QWidget* infoBox() { return testsupport::shownWindow("  Info !"); }

TEST_F(CenterBoxTest, AKeyClosesTheBoxAndIsUsedUp) {
    Size size{240, 40};
    QPoint corner;
    QString text;
    testsupport::whenWaiting([] { return testsupport::onScreen(infoBox()); },
                             [&] {
                                 QWidget* box = infoBox();
                                 ASSERT_NE(box, nullptr);
                                 corner = testsupport::frameCorner(box);
                                 text = box->findChild<QLabel*>()->text();
                                 QTest::keyClick(box->windowHandle(), Qt::Key_X);
                             });
    // Size is in and out: CENTERBOX writes back the box's size, 240 x 40 becoming 47 x 82 for
    // "abc".
    vok::CENTERBOX(owner.get(), size, "abc", 100000);  // would stay up for minutes
    EXPECT_EQ(size, (Size{47, 82}));
    EXPECT_EQ(text, "abc");
    // Centred over the owner's parent, the desktop: {(1024 - 47) / 2, (768 - 82) / 2}.
    EXPECT_EQ(corner, QPoint(488, 768 - 343 - 82));
    EXPECT_EQ(infoBox(), nullptr);

    plat::Value mp1, mp2;
    plat::Window* target = nullptr;
    // Drains what is left in the queue, 0.1 s at a time. No keyboard event may remain, so the X
    // was used up by the box.
    while (int ev = plat::APPEVENT(mp1, mp2, target, 0.1)) {
        EXPECT_NE(ev, plat::EVT_KEYBOARD);
        if (target) target->handleEvent(ev, mp1, mp2);
    }
    EXPECT_EQ(ownerKeys, 0);
}

TEST_F(CenterBoxTest, TimesOutAndKeepsGrowingTheCallersHeight) {
    Size size{240, 40};
    vok::CENTERBOX(owner.get(), size, "Pfad nicht gefunden", 3);
    // Width is 19 characters * 7 + 26 = 159. The second call gives 1 * 7 + 26 = 33. Height grows
    // from the caller's value by 42 each call: 40 to 82, then 82 to 124.
    EXPECT_EQ(size, (Size{19 * 7 + 26, 82}));
    vok::CENTERBOX(owner.get(), size, "x", 1);
    EXPECT_EQ(size, (Size{33, 124}));
    EXPECT_EQ(infoBox(), nullptr);
}

TEST_F(CenterBoxTest, ClosingTheBoxEndsIt) {
    Size size{240, 40};
    testsupport::whenWaiting([] { return infoBox() != nullptr; },
                             [] {
                                 ASSERT_NE(infoBox(), nullptr);
                                 // Closing the window ends CENTERBOX long before its timeout.
                                 infoBox()->close();
                             });
    vok::CENTERBOX(owner.get(), size, "abc", 100000);
    EXPECT_EQ(infoBox(), nullptr);
}

}  // namespace
