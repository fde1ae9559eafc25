// controls: the controls of the GUI class library.
//
// Static controls (text, group box, bitmap, boxes and lines), push button, check box, single- and
// multi-line edit controls, list box, combo box, menu bar and menus. Each is made through its
// parent (parent->add<plat::PushButton>(pos, size)), gets its properties set and then create().
// Their user actions only post events; the callbacks run when the loop hands the event to
// handleEvent (see events.h).
// Contract: captions UTF-8; the edit controls hold OEM bytes (one byte per character, so marked
// ranges and buffer lengths count bytes as the program's values do).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/window.h"

class QFont;
class QImage;
class QString;
class QWidget;

namespace plat {

// Text fit: a caption never loses characters to its box.
// The substitute fonts (Liberation Sans for Arial and Helv, bold Liberation Sans for System) run
// wider than the fonts the boxes were measured for. So whenever a static text, group box, push
// button or check box gets its box, font or caption, the control fits its own font to it:
//  1. its font as the program gave it, when the caption fits;
//  2. else the same font narrowed horizontally, in 5 % steps down to kFitMinStretch;
//  3. else, still narrowed, smaller pixel sizes down to kFitMinPixels (still legible);
//  4. else the box grows along the side its text leaves free (centred texts on both sides, so
//     they keep their centre), never past its parent.
// Only that control's font (or, in the last step, its box) changes.
inline constexpr int kFitMinStretch = 80;
inline constexpr int kFitMinPixels = 9;
// True when the text of a static, button, check box or group box widget shows whole in its
// contents rectangle in its own font, and every heading and cell of a browse (its view, header or
// their viewports) that would show whole at its column's given width does (other widgets: true).
bool textFits(const QWidget* w);
// The first text of w that is cut, empty when textFits(w).
QString cutText(const QWidget* w);
// Applies the rule to a created widget; own is the font the program set, nullptr the parent's.
void fitText(QWidget* w, const QFont* own);

// Static control types.
inline constexpr int STATIC_TEXT = 1;
inline constexpr int STATIC_GROUPBOX = 2;
inline constexpr int STATIC_BITMAP = 5;
inline constexpr int STATIC_RECESSEDBOX = 13;
inline constexpr int STATIC_RAISEDBOX = 14;
inline constexpr int STATIC_RECESSEDLINE = 15;
inline constexpr int STATIC_RAISEDLINE = 16;

// Text options of a static control (added together).
inline constexpr int TEXT_LEFT = 0;
inline constexpr int TEXT_CENTER = 1;
inline constexpr int TEXT_RIGHT = 2;
inline constexpr int TEXT_VCENTER = 4;
inline constexpr int TEXT_BOTTOM = 8;
inline constexpr int TEXT_WORDBREAK = 16;

class Static : public Window {
  public:
    Static(Window* parent, Pos pos, Size size, PresParam pp = {}, bool visible = true);
    ~Static() override;

    int type = STATIC_TEXT;
    int options = TEXT_LEFT;
    std::string caption;  // a CR (13) breaks the line
    int bitmap = 0;       // STATIC_BITMAP: the bitmap's resource number
    bool autoSize = false;

    void setCaption(const std::string& text);
    const std::string& getCaption() const { return caption; }

    // Thread-safe: shows img over the control from its top-left corner (a drawing thread paints
    // into an image; the GUI thread shows it). An empty image removes it.
    void setImage(const QImage& img);
    // Thread-safe: the control's size as last laid out (0,0 before create()).
    Size drawnSize() const;

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
    void applyGeometry() override;
    void applyPresParam() override;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

class PushButton : public Window {
  public:
    PushButton(Window* parent, Pos pos, Size size, PresParam pp = {}, bool visible = true);

    std::string caption;  // "~" marks the mnemonic
    std::function<void()> activateCallback;

    void setCaption(const std::string& text);
    // Presses the button as a click would (the action runs in handleEvent).
    void press();
    void handleEvent(int nEvent, const Value& mp1, const Value& mp2) override;

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
    void applyGeometry() override;
    void applyPresParam() override;
};

class CheckBox : public Window {
  public:
    CheckBox(Window* parent, Pos pos, Size size, PresParam pp = {}, bool visible = true);

    std::string caption;
    DataLink dataLink;
    std::function<void(bool)> selectedCallback;  // the user toggled it

    bool getChecked() const;
    void setChecked(bool on);
    // Shows the linked variable's value.
    void setData();
    // Stores the ticked state through the data link and returns it.
    bool getData();
    void handleEvent(int nEvent, const Value& mp1, const Value& mp2) override;

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
    void applyGeometry() override;
    void applyPresParam() override;

  private:
    bool checked_ = false;
};

// Marked range of an edit control: positions from 1, end exclusive ({p, p} is a caret).
struct Marked {
    int start = 1;
    int end = 1;
    friend bool operator==(Marked, Marked) = default;
};

// The single-line edit control. With autoKeyboard off it changes its text only through
// setData(text): every key goes to keyboard() and nothing else.
class SingleLineEdit : public Window {
  public:
    SingleLineEdit(Window* parent, Pos pos, Size size, PresParam pp = {}, bool visible = true);

    int bufferLength = 32;
    int align = 0;  // 0 left, 1 centred, 2 right
    bool editable = true;
    DataLink dataLink;

    // The text shown now (OEM).
    std::string editBuffer() const;
    // The value transfer, which a field with a picture replaces (calls through this class reach
    // the replacement).
    // Shows an OEM text; the data link is not touched.
    virtual void setData(std::string_view oemText);
    // Shows the linked variable's text.
    virtual void setData();
    // Stores the shown text through the data link and returns what the link returned.
    virtual Value getData();

    Marked queryMarked() const;
    void setMarked(Marked range);
    // The first character shown when the text is wider than the control (from 1).
    void setFirstChar(int pos);
    // Copies the marked text to the clipboard; false when nothing is marked.
    bool copyMarked();
    void setInsertMode(bool on) { insertMode_ = on; }
    bool insertMode() const { return insertMode_; }
    void setEditable(bool on);
    void setBufferLength(int n);
    void setAlign(int a);

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;

  private:
    bool insertMode_ = true;
    int firstWanted_ = 0;  // setFirstChar's position until the next setMarked
};

class MultiLineEdit : public Window {
  public:
    MultiLineEdit(Window* parent, Pos pos, Size size, PresParam pp = {}, bool visible = true);

    bool editable = true;
    bool wordWrap = true;
    bool horizScroll = true;
    bool vertScroll = true;
    bool ignoreTab = false;  // Tab moves on instead of typing a tab
    DataLink dataLink;

    std::string editBuffer() const;  // OEM; lines separated by CR LF
    void setData(std::string_view oemText);
    void setData();
    Value getData();
    // True when the user changed the text since it was last set.
    bool changed() const;

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
};

class ListBox : public Window {
  public:
    ListBox(Window* parent, Pos pos, Size size, PresParam pp = {}, bool visible = true);

    std::function<void(int)> itemMarkedCallback;    // 1-based index
    std::function<void(int)> itemSelectedCallback;  // Enter or double click

    int addItem(const std::string& text);  // returns the item's number
    void clear();
    int numItems() const;
    std::string getItem(int index) const;
    // Marked items (1-based); empty when none.
    std::vector<int> getData() const;
    void setData(int index);
    void handleEvent(int nEvent, const Value& mp1, const Value& mp2) override;

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;

  private:
    std::vector<std::string> items_;
    int marked_ = 0;
};

// Combo box types.
inline constexpr int COMBO_DROPDOWNLIST = 3;

// A drop-down list (type 3, the only kind the program uses): a field that shows the chosen item
// and a list that drops below it. As in the original, the size covers field and dropped list:
// the field lies along the top edge of the rectangle, as high as the font needs.
class ComboBox : public Window {
  public:
    ComboBox(Window* parent, Pos pos, Size size, PresParam pp = {}, bool visible = true);

    int type = COMBO_DROPDOWNLIST;
    std::function<void(int)> itemSelectedCallback;  // 1-based index; the user chose an item

    int addItem(const std::string& text);
    void clear();
    int numItems() const;
    std::string getItem(int index) const;
    int getData() const;      // 1-based, 0 none
    void setData(int index);  // 0 chooses none; the callback is not run
    // The text the field shows (the chosen item's, "" when none).
    std::string fieldText() const;
    void handleEvent(int nEvent, const Value& mp1, const Value& mp2) override;

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
    void applyGeometry() override;

  private:
    std::vector<std::string> items_;
    int current_ = 0;
};

// Menu item styles and attributes.
inline constexpr int MIS_TEXT = 0;
inline constexpr int MIS_SEPARATOR = 4;
inline constexpr int MIA_NONE = 0;
inline constexpr int MIA_CHECKED = 1;
inline constexpr int MIA_DISABLED = 2;

class Menu;

class MenuBar : public Window {
  public:
    explicit MenuBar(Window* dialog);

    // Appends a menu under its title (the menu is made by add<Menu>() on this bar).
    void addItem(Menu* menu);
    int numItems() const { return static_cast<int>(menus_.size()); }
    Menu* menu(int index) const;  // 1-based

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
    void applyGeometry() override {}

  private:
    friend class Dialog;
    std::vector<Menu*> menus_;
};

class Menu : public Window {
  public:
    Menu(Window* parent, PresParam pp = {});

    std::string title;  // "~" marks the mnemonic

    // Appends an item; returns its number (1-based). A separator takes style MIS_SEPARATOR.
    int addItem(const std::string& caption, std::function<void()> action = {}, int style = MIS_TEXT,
                int attr = MIA_NONE);
    int numItems() const { return static_cast<int>(items_.size()); }
    std::string itemCaption(int index) const;
    bool isItemChecked(int index) const;
    bool isSeparator(int index) const;
    // Chooses an item as the user would (the action runs in handleEvent).
    void selectItem(int index);

    void handleEvent(int nEvent, const Value& mp1, const Value& mp2) override;

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
    void applyGeometry() override {}

  private:
    struct Item {
        std::string caption;
        std::function<void()> action;
        int style;
        int attr;
    };
    void addAction(int index);
    std::vector<Item> items_;
};

}  // namespace plat
