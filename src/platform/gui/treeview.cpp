#include "platform/gui/treeview.h"

#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>
#include <map>

#include "platform/gui/events.h"
#include "platform/gui/resources.h"

namespace plat {
namespace {

QIcon iconOf(int id) {
    static std::map<int, QIcon> cache;  // GUI thread only
    if (id == 0) return {};
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
    const QImage img = resourceImage(id);
    QIcon icon = img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
    cache.emplace(id, icon);
    return icon;
}

// The tree marks one item, the current one, and keeps it in view: a line of descent deeper than
// the tree is wide scrolls sideways instead of leaving the item beside the view.
class MarkingTree : public QTreeWidget {
  public:
    using QTreeWidget::QTreeWidget;

    void scrollTo(const QModelIndex& index, ScrollHint hint) override {
        QTreeWidget::scrollTo(index, hint);
        if (!index.isValid()) return;
        // Items just added: the width and the scroll range are due only at the next layout.
        header()->resizeSections(QHeaderView::ResizeToContents);
        updateGeometries();
        // Qt scrolls to the column; the item's own place is its indentation within it.
        const QRect r = visualRect(index);
        const int start = r.left() - indentation();  // with its expand button
        const int end = r.left() + iconSize().width() + 16 +
                        fontMetrics().horizontalAdvance(index.data().toString());
        const int width = viewport()->width();
        int dx = 0;
        if (start < 0) {
            dx = start;
        } else if (end > width) {
            dx = std::min(start, end - width);
        }
        if (dx != 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    }

  protected:
    // The selection is the marked item. Qt would take the item under the middle of its row,
    // which for an item beside the view is none: the mark was lost and the next key began
    // again at the top.
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags command) override {
        if (selectionModel()) selectionModel()->select(currentIndex(), command);
    }
};

QTreeWidget* treeWidget(QWidget* w) { return static_cast<QTreeWidget*>(w); }

// Detaches our items from Qt's, whose tree is about to go with its widget.
void detach(TreeViewItem* item, const std::function<void(TreeViewItem*)>& clearMirror) {
    clearMirror(item);
    for (const auto& c : item->items()) detach(c.get(), clearMirror);
}

}  // namespace

// ---- TreeViewItem

TreeViewItem::TreeViewItem(TreeView* tree, TreeViewItem* parent, std::string caption, int image,
                           int markedImage, int expandedImage, Value data)
    : tree_(tree),
      parent_(parent),
      id_(tree->nextId_++),
      caption_(std::move(caption)),
      image_(image),
      markedImage_(markedImage),
      expandedImage_(expandedImage),
      data_(std::move(data)) {
    tree_->byId_[id_] = this;
}

TreeViewItem::~TreeViewItem() {
    // Qt's children go with the Qt item; ours first, so that none keeps a dangling mirror.
    {
        QSignalBlocker block(tree_->widget());
        items_.clear();
        delete q_;
        q_ = nullptr;
    }
    tree_->forget(this);
}

TreeViewItem* TreeViewItem::addItem(const std::string& caption, int image, int markedImage,
                                    int expandedImage, Value data) {
    items_.push_back(std::unique_ptr<TreeViewItem>(new TreeViewItem(
        tree_, this, caption, image, markedImage, expandedImage, std::move(data))));
    TreeViewItem* child = items_.back().get();
    child->mirror();
    return child;
}

void TreeViewItem::delItem(TreeViewItem* child) {
    std::erase_if(items_, [child](const auto& p) { return p.get() == child; });
}

void TreeViewItem::clear() { items_.clear(); }

void TreeViewItem::mirror() {
    QWidget* w = tree_->widget();
    if (!w || q_) return;
    QSignalBlocker block(w);
    if (parent_ == nullptr) {
        for (const auto& c : items_) c->mirror();
        return;
    }
    if (parent_->parent_ != nullptr && parent_->q_ == nullptr) return;
    q_ = parent_->parent_ == nullptr ? new QTreeWidgetItem(treeWidget(w))
                                     : new QTreeWidgetItem(parent_->q_);
    q_->setText(0, QString::fromStdString(caption_));
    q_->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(id_)));
    for (const auto& c : items_) c->mirror();
    q_->setExpanded(expanded_);
    updateIcon();
}

void TreeViewItem::updateIcon() {
    if (!q_) return;
    int id = image_;
    if (expanded_ && expandedImage_) {
        id = expandedImage_;
    } else if (tree_->marked_ == this && markedImage_) {
        id = markedImage_;
    }
    q_->setIcon(0, iconOf(id));
}

void TreeViewItem::expand(bool on) {
    expanded_ = on;
    if (q_) {
        QSignalBlocker block(tree_->widget());
        q_->setExpanded(on);
    }
    updateIcon();
}

// ---- TreeView

TreeView::TreeView(Window* parent, Pos pos, Size size, PresParam pp, bool visible)
    : Window(parent, pos, size, std::move(pp), visible) {
    root_.reset(new TreeViewItem(this, nullptr, {}, 0, 0, 0, {}));
}

TreeView::~TreeView() {
    // The widget (and with it every Qt item) goes in the base destructor.
    detach(root_.get(), [](TreeViewItem* i) { i->q_ = nullptr; });
    root_.reset();
}

void TreeView::destroy() {
    detach(root_.get(), [](TreeViewItem* i) { i->q_ = nullptr; });
    Window::destroy();
}

QWidget* TreeView::makeWidget(QWidget* parentWidget) {
    auto* t = new MarkingTree(parentWidget);
    t->setColumnCount(1);
    t->header()->hide();
    // As wide as the deepest item, so that the tree scrolls sideways to it.
    t->header()->setStretchLastSection(false);
    t->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    t->setRootIsDecorated(hasButtons);
    t->setItemsExpandable(true);
    t->setExpandsOnDoubleClick(false);
    t->setUniformRowHeights(true);
    t->setIconSize(QSize(16, 16));
    t->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(
        t, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
            TreeViewItem* before = marked_;
            marked_ = itemOf(current);
            if (before) before->updateIcon();
            if (marked_) {
                marked_->updateIcon();
                POSTAPPEVENT(EVT_ITEM_MARKED, static_cast<double>(marked_->id_), {}, this);
            }
        });
    QObject::connect(t, &QTreeWidget::itemActivated, [this](QTreeWidgetItem* q, int) {
        if (TreeViewItem* item = itemOf(q))
            POSTAPPEVENT(EVT_ITEM_SELECTED, static_cast<double>(item->id_), {}, this);
    });
    auto follow = [this](QTreeWidgetItem* q, bool on) {
        if (TreeViewItem* item = itemOf(q)) {
            item->expanded_ = on;
            item->updateIcon();
        }
    };
    QObject::connect(t, &QTreeWidget::itemExpanded,
                     [follow](QTreeWidgetItem* q) { follow(q, true); });
    QObject::connect(t, &QTreeWidget::itemCollapsed,
                     [follow](QTreeWidgetItem* q) { follow(q, false); });
    widget_ = t;  // the items mirror into it
    root_->mirror();
    if (marked_ && marked_->q_) {
        QSignalBlocker block(t);
        t->setCurrentItem(marked_->q_);
    }
    widget_ = nullptr;  // create() sets it again
    return t;
}

void TreeView::setData(TreeViewItem* item) {
    TreeViewItem* before = marked_;
    marked_ = item;
    if (before && before != item) before->updateIcon();
    if (item) item->updateIcon();
    if (!widget_) return;
    QSignalBlocker block(widget_);
    auto* t = treeWidget(widget_);
    t->setCurrentItem(item ? item->q_ : nullptr);
    // Not scrollToItem, which passes over the sideways scroll of the view's own scrollTo.
    if (item && item->q_) t->scrollTo(t->currentIndex());
}

void TreeView::handleEvent(int nEvent, const Value& mp1, const Value& mp2) {
    if (nEvent == EVT_ITEM_MARKED || nEvent == EVT_ITEM_SELECTED) {
        const auto id = mp1.isNumber() ? static_cast<std::uint64_t>(mp1.number()) : 0;
        TreeViewItem* item = itemOf(id);
        if (!item) return;
        const auto& callback =
            nEvent == EVT_ITEM_MARKED ? itemMarkedCallback : itemSelectedCallback;
        if (callback) callback(item);
        return;
    }
    Window::handleEvent(nEvent, mp1, mp2);
}

TreeViewItem* TreeView::itemOf(std::uint64_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() || it->second == root_.get() ? nullptr : it->second;
}

TreeViewItem* TreeView::itemOf(QTreeWidgetItem* q) const {
    if (!q) return nullptr;
    return itemOf(static_cast<std::uint64_t>(q->data(0, Qt::UserRole).toULongLong()));
}

void TreeView::forget(TreeViewItem* item) {
    byId_.erase(item->id_);
    if (marked_ == item) marked_ = nullptr;
}

}  // namespace plat
