// The tree view: what reaches the callbacks, and items that go while their events wait.
#include "platform/gui/treeview.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "support/gui_app.h"

namespace {

class TreeViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testsupport::startGui(); }
    TreeViewTest() : dlg_(plat::APPDESKTOP(), nullptr, {100, 100}, {300, 300}, {}, true) {
        dlg_.create();
        tree_ = dlg_.drawingArea()->add<plat::TreeView>(plat::Pos{4, 4}, plat::Size{250, 250});
        tree_->itemMarkedCallback = [this](plat::TreeViewItem* i) {
            log_.push_back("M " + i->caption());
        };
        tree_->itemSelectedCallback = [this](plat::TreeViewItem* i) {
            log_.push_back("S " + i->caption());
        };
        tree_->create();
        a_ = tree_->rootItem()->addItem("A", 0, 0, 0, plat::Value(std::string("a")));
        b_ = a_->addItem("B");
        a_->expand(true);
    }
    // Hands every queued event to its target.
    static void drain() {
        plat::Value mp1, mp2;
        plat::Window* target = nullptr;
        while (plat::queuedEvents() > 0) {
            const int n = plat::APPEVENT(mp1, mp2, target, 0.5);
            if (target) target->handleEvent(n, mp1, mp2);
        }
    }
    QTreeWidget* widget() const { return static_cast<QTreeWidget*>(tree_->widget()); }

    plat::Dialog dlg_;
    plat::TreeView* tree_ = nullptr;
    plat::TreeViewItem* a_ = nullptr;
    plat::TreeViewItem* b_ = nullptr;
    std::vector<std::string> log_;
};

TEST_F(TreeViewTest, ProgramChangesReportNothing) {
    tree_->setData(b_);
    a_->expand(false);
    a_->expand(true);
    tree_->rootItem()->addItem("C");
    drain();
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(tree_->getData(), b_);
    EXPECT_EQ(widget()->currentItem()->text(0), "B");
}

TEST_F(TreeViewTest, KeysMarkAndSelect) {
    tree_->setData(a_);
    widget()->setFocus();
    QTest::keyClick(widget()->window()->windowHandle(), Qt::Key_Down);
    drain();
    QTest::keyClick(widget()->window()->windowHandle(), Qt::Key_Return);
    drain();
    EXPECT_EQ(log_, (std::vector<std::string>{"M B", "S B"}));
    EXPECT_EQ(tree_->getData(), b_);
}

// An item removed while its event waits: the event is dropped, nothing dangles.
TEST_F(TreeViewTest, EventOfARemovedItemIsDropped) {
    tree_->setData(a_);
    // As a click does: Qt marks B at once, the event waits in the queue.
    widget()->setCurrentItem(widget()->topLevelItem(0)->child(0));
    ASSERT_EQ(plat::queuedEvents(), 1);
    tree_->rootItem()->clear();
    EXPECT_EQ(tree_->getData(), nullptr);
    drain();
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(widget()->topLevelItemCount(), 0);
}

// A line of descent deeper than the tree is wide, as the folder picker builds it: the marked
// item is always in view, also sideways, and Down goes on to the next item.
TEST_F(TreeViewTest, DeepMarkedItemStaysInViewAndDownGoesOn) {
    tree_->rootItem()->clear();
    plat::TreeViewItem* parent = tree_->rootItem()->addItem("C:");
    for (int level = 1; level <= 14; ++level) {
        plat::TreeViewItem* next = parent->addItem("EBENE" + std::to_string(level));
        parent->addItem("DANEBEN" + std::to_string(level));
        parent->expand(true);
        parent = next;
    }
    plat::TreeViewItem* child = parent->addItem("UNTEN");
    parent->expand(true);
    tree_->setData(parent);
    widget()->setFocus();

    auto inView = [this](const char* caption) {
        QTreeWidgetItem* q = widget()->currentItem();
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->text(0), caption);
        const QRect r = widget()->visualItemRect(q);
        const QRect view = widget()->viewport()->rect();
        EXPECT_TRUE(view.contains(r.topLeft())) << caption << " at " << r.x() << "," << r.y();
        EXPECT_LE(r.left() + 40, view.right()) << caption << " shows too little of itself";
    };
    inView("EBENE14");
    QTest::keyClick(widget()->window()->windowHandle(), Qt::Key_Down);
    drain();
    EXPECT_EQ(tree_->getData(), child);
    inView("UNTEN");
    QTest::keyClick(widget()->window()->windowHandle(), Qt::Key_Up);
    drain();
    EXPECT_EQ(tree_->getData(), parent);
    inView("EBENE14");
}

}  // namespace
