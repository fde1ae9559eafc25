// treeview: the tree view control and its items.
//
// Stands in for the GUI class library's tree view. The tree has an invisible root item; the
// shown items hang below it, each with a caption, three icons (normal, marked, expanded, by
// resource number) and a data value:
//
//     auto* tree = area->add<plat::TreeView>(plat::Pos{4, 30}, plat::Size{192, 206});
//     tree->hasLines = tree->hasButtons = true;
//     tree->itemSelectedCallback = [](plat::TreeViewItem* item) { ... };
//     tree->create();
//     plat::TreeViewItem* c = tree->rootItem()->addItem("C:", 120, 120, 120, plat::Value("C:"));
//     c->expand(true);
//     tree->setData(c);  // marks it
//
// Contract:
//  - The callbacks report what the user does: marking an item (arrow keys, a click) and
//    selecting it (Enter, a double click). They run in handleEvent, with an item that is still
//    in the tree; an event for an item removed in between is dropped. Changes the program makes
//    (adding, removing, marking, expanding) report nothing.
//  - Items are owned by their parent item; delItem and clear free them, and pointers to them are
//    dangling afterwards. The root item lives as long as the tree object.
//  - The marked item is always in view, sideways too: the tree is as wide as its widest item and
//    scrolls to the marked one, however deep it lies; the arrow keys go on from it.
//  - Captions are UTF-8. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gui/window.h"

class QTreeWidgetItem;

namespace plat {

class TreeView;

class TreeViewItem {
  public:
    TreeViewItem(const TreeViewItem&) = delete;
    TreeViewItem& operator=(const TreeViewItem&) = delete;
    ~TreeViewItem();

    // Appends a child item and returns it.
    TreeViewItem* addItem(const std::string& caption, int image = 0, int markedImage = 0,
                          int expandedImage = 0, Value data = {});
    // Removes one child item (and everything below it).
    void delItem(TreeViewItem* child);
    // Removes every child item.
    void clear();

    void expand(bool on);
    bool isExpanded() const { return expanded_; }
    // True for an item shown in the tree (the root is not).
    bool isShown() const { return parent_ != nullptr; }

    const std::string& caption() const { return caption_; }
    const Value& getData() const { return data_; }
    void setData(Value v) { data_ = std::move(v); }
    TreeViewItem* parent() const { return parent_; }
    const std::vector<std::unique_ptr<TreeViewItem>>& items() const { return items_; }

  private:
    friend class TreeView;
    TreeViewItem(TreeView* tree, TreeViewItem* parent, std::string caption, int image,
                 int markedImage, int expandedImage, Value data);
    // Makes the Qt item (and those of the children) under the parent's.
    void mirror();
    void updateIcon();

    TreeView* tree_;
    TreeViewItem* parent_;
    std::uint64_t id_;
    std::string caption_;
    int image_, markedImage_, expandedImage_;
    Value data_;
    bool expanded_ = false;
    QTreeWidgetItem* q_ = nullptr;
    std::vector<std::unique_ptr<TreeViewItem>> items_;
};

class TreeView : public Window {
  public:
    TreeView(Window* parent, Pos pos, Size size, PresParam pp = {}, bool visible = true);
    ~TreeView() override;

    bool hasLines = false;    // lines between the items (the style draws none: accepted)
    bool hasButtons = false;  // expand buttons in front of items with children

    std::function<void(TreeViewItem*)> itemMarkedCallback;
    std::function<void(TreeViewItem*)> itemSelectedCallback;

    TreeViewItem* rootItem() { return root_.get(); }
    // Marks an item (shows it as current and scrolls it into view); nullptr marks none.
    void setData(TreeViewItem* item);
    // The marked item, nullptr when none.
    TreeViewItem* getData() const { return marked_; }

    void destroy() override;
    void handleEvent(int nEvent, const Value& mp1, const Value& mp2) override;

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;

  private:
    friend class TreeViewItem;
    TreeViewItem* itemOf(std::uint64_t id) const;
    TreeViewItem* itemOf(QTreeWidgetItem* q) const;
    void forget(TreeViewItem* item);

    std::unique_ptr<TreeViewItem> root_;
    TreeViewItem* marked_ = nullptr;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, TreeViewItem*> byId_;
};

}  // namespace plat
