// window: windows, dialogs and what every control shares.
//
// Stands in for the GUI class library's part handler and dialog window. A window object is made
// with its parent, position and size, gets its properties set, and gets its Qt widget by
// create(); destroy() releases the widget (and every child object); the object itself is freed
// by its owner. Children are made through their parent and owned by it:
//
//     plat::Dialog dlg(plat::APPDESKTOP(), plat::SETAPPWINDOW(), {387, 269}, {250, 230});
//     dlg.title = "  Info";
//     dlg.border = plat::BORDER_FIXED_SUNKEN;
//     dlg.create();
//     auto* txt = dlg.drawingArea()->add<plat::Static>(plat::Pos{10, 164}, plat::Size{216, 24});
//     txt->caption = "VOK -> ZEM";
//     txt->create();
//
// Contract:
//  - Positions {x, y} count from the bottom-left corner of the parent's drawing area, sizes
//    {w, h} are pixels; a child keeps its distance to the parent's bottom edge when the parent's
//    height changes. A top-level dialog's size is its outer size (frame and title included).
//  - Captions, titles and item texts are UTF-8; the program converts OEM data texts at the call
//    (the single-line edit control is the exception: it holds OEM bytes, see controls.h).
//  - Colours are palette numbers (COLOR_*); fonts are compound names "9.Arial", "10.Arial Fett".
//  - A window object is not copyable. Everything is GUI-thread only unless said otherwise.
//  - REQUIRES: initGui() has run before the first create().
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "platform/value/value.h"

class QWidget;

namespace plat {

class HelpObject;
class MenuBar;

// A help label: the help object and the topic shown when help is asked for in a window.
struct HelpLabel {
    HelpObject* helpObject = nullptr;
    std::string topic;
    // Shows the topic; false when there is no help object or it could not show it.
    bool showHelp() const;
};

// What F1 does when the help label it found cannot show its topic (the program tells the user
// that the help is missing); without one, nothing. Returns the previous one.
std::function<void()> setHelpFailedHandler(std::function<void()> handler);

class Window;
// The help label for F1 in w: its own or its nearest parent's; for a window without one, the
// label of the window its dialog belongs to (the owner, and so on), and last the application
// window's. nullptr when there is none at all.
const HelpLabel* helpLabelFor(const Window* w);
// F1 in w: shows the topic of helpLabelFor(w), running the help-failed handler when it cannot be
// shown. False when there is no label.
bool showHelpFor(const Window* w);

struct Pos {
    int x = 0;
    int y = 0;
    friend bool operator==(Pos, Pos) = default;
};

struct Size {
    int w = 0;
    int h = 0;
    friend bool operator==(Size, Size) = default;
};

// The platform palette.
enum Color : int {
    COLOR_DEFAULT = -255,   // no colour set: the style's
    COLOR_BACKGROUND = -2,  // the control's own background (drawing)
    COLOR_WHITE = 0,
    COLOR_BLACK = 1,
    COLOR_BLUE = 2,
    COLOR_RED = 3,
    COLOR_PINK = 4,
    COLOR_GREEN = 5,
    COLOR_CYAN = 6,
    COLOR_YELLOW = 7,
    COLOR_DARKGRAY = 8,
    COLOR_DARKBLUE = 9,
    COLOR_DARKRED = 10,
    COLOR_DARKPINK = 11,
    COLOR_DARKGREEN = 12,
    COLOR_DARKCYAN = 13,
    COLOR_BROWN = 14,
    COLOR_PALEGRAY = 15,
};

// Presentation parameters: what the original passed as {{XBP_PP_..., value}, ...}.
struct PresParam {
    std::optional<int> fgColor;
    std::optional<int> bgColor;
    std::string font;  // compound name; empty: inherited from the parent
};

// Border styles of a dialog.
inline constexpr int BORDER_SIZEABLE = 0;      // the default: sizing frame
inline constexpr int BORDER_FIXED_SUNKEN = 8;  // fixed size, sunken edge around the drawing area
inline constexpr int BORDER_FIXED_SUNKEN2 = 11;

// Modal states.
inline constexpr int MODAL_NONE = 1;
inline constexpr int MODAL_APPLICATION = 2;

// Data link: a get-or-set callback over a variable. Called with NIL it returns the variable;
// called with a value it stores it and returns it.
using DataLink = std::function<Value(const Value&)>;

class Window {
  public:
    Window(Window* parent, Pos pos, Size size, PresParam pp = {}, bool visible = true);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Makes a child owned by this window: T's constructor takes (Window* parent, args...).
    template <class T, class... Args>
    T* add(Args&&... args) {
        auto child = std::make_unique<T>(this, std::forward<Args>(args)...);
        T* raw = child.get();
        adopt(std::move(child));
        return raw;
    }

    // Creates the widget (the parent must be created). Returns this for chaining.
    virtual Window* create();
    // Releases the widget and every child object. The object stays valid, uncreated.
    virtual void destroy();
    bool created() const { return widget_ != nullptr; }
    // 0 made, 1 created, 2 creation failed (set by subclasses).
    int status() const { return status_; }
    void setStatus(int s) { status_ = s; }

    // One event fetched by APPEVENT. Keys run keyboard() and then (autoKeyboard) reach the
    // widget; close requests run the close callback; buttons and menus their actions.
    virtual void handleEvent(int nEvent, const Value& mp1, const Value& mp2);
    // Runs the keyboard callback. Subclasses that take keys themselves override it and call
    // the base for keys they pass on.
    virtual void keyboard(int nKey);
    // Left button released over the control; runs the lbUp callback.
    virtual void lbUp(const Value& mp1, const Value& mp2);
    // The program gave this window the focus (SETAPPFOCUS); not called for a click or when the
    // window system gives the focus back to a window that is activated again.
    virtual void focusGiven() {}

    // Callbacks (the original's code blocks).
    std::function<void(int nKey)> keyboardCallback;
    std::function<void()> closeCallback;       // close request (dialogs)
    std::function<void()> lbClickCallback;     // single left click
    std::function<void()> lbDblClickCallback;  // double click
    std::function<void(const Value&, const Value&)> lbUpCallback;

    // Whether keys reach the widget's own handling after keyboard() (default true).
    bool autoKeyboard = true;
    bool tabStop = false;
    int group = 0;
    Value cargo;

    Window* parent() const { return parent_; }
    Window* owner() const { return owner_; }
    void setOwner(Window* owner) { owner_ = owner; }

    Pos currentPos() const;
    virtual Size currentSize() const;
    void setPos(Pos pos);
    virtual void setSize(Size size);
    void setPosAndSize(Pos pos, Size size);

    void show();
    void hide();
    bool isVisible() const;
    void enable();
    void disable();
    bool isEnabled() const;
    // True when the focus is on this window or inside it.
    bool hasFocus() const;

    void setColorFG(int color);
    void setColorBG(int color);
    void setFontCompoundName(const std::string& font);
    const PresParam& presParam() const { return pp_; }

    // Shown when help is asked for (F1) here, in a child without one of its own, or in a window
    // owned by this one (helpLabelFor).
    void setHelpLink(HelpLabel label) { helpLink_ = std::move(label); }
    const std::optional<HelpLabel>& helpLink() const { return helpLink_; }

    // The Qt widget (nullptr before create()). For the platform's own modules and tests.
    QWidget* widget() const { return widget_; }
    // Where children's widgets go (a dialog's drawing area).
    virtual QWidget* clientWidget() const { return widget_; }
    // The children made through add(), in their order.
    const std::vector<std::unique_ptr<Window>>& children() const { return children_; }
    // Puts the children back at their bottom-left positions after the height changed.
    void relayoutChildren();

    // The window object of a widget, or of its nearest ancestor in the same top-level window.
    static Window* fromWidget(const QWidget* w);
    // True while the object exists (for pointers kept across loops).
    static bool alive(const Window* w);

  protected:
    // Makes the widget inside parentWidget (nullptr: top level). Called by create().
    virtual QWidget* makeWidget(QWidget* parentWidget) = 0;
    // Applies position and size to the widget.
    virtual void applyGeometry();
    // Applies colours and font to the widget.
    virtual void applyPresParam();
    void adopt(std::unique_ptr<Window> child);
    // For top-level windows that finish their widget before showing it: Window::create() with
    // the widget left hidden. False when no widget was made.
    bool createHidden();

    Window* parent_;
    Window* owner_ = nullptr;
    Pos pos_;
    Size size_;
    PresParam pp_;
    bool visible_;
    bool enabled_ = true;
    QWidget* widget_ = nullptr;

  private:
    void widgetGone();
    std::vector<std::unique_ptr<Window>> children_;
    std::optional<HelpLabel> helpLink_;
    int status_ = 0;
};

// The drawing area of a dialog: the parent of its controls.
class Dialog;

class DrawingArea : public Window {
  public:
    explicit DrawingArea(Dialog* dialog);
    Window* create() override;

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
    void applyGeometry() override {}
};

// A top-level dialog window. Made with the desktop (or another window) as parent and an owner;
// invisible until shown unless made visible. Its close box posts EVT_CLOSE; the window stays
// until the program destroys it.
class Dialog : public Window {
  public:
    Dialog(Window* parent, Window* owner, Pos pos, Size size, PresParam pp = {},
           bool visible = false);
    ~Dialog() override;

    std::string title;
    int icon = 0;  // resource number of the icon, 0 none
    int border = BORDER_SIZEABLE;
    bool titleBar = true;
    bool sysMenu = true;
    bool minButton = true;
    bool maxButton = true;
    bool taskList = false;
    bool closable = true;

    Window* create() override;
    void destroy() override;

    DrawingArea* drawingArea() { return area_.get(); }
    // The dialog's menu bar, made on the first call (before or after create()).
    MenuBar* menuBar();

    void setTitle(const std::string& t);
    // MODAL_APPLICATION: no other window of the program gets input while this one is up.
    void setModalState(int state);
    int modalState() const { return modal_; }

    Size currentSize() const override { return size_; }
    void setSize(Size size) override;
    QWidget* clientWidget() const override;

    // Nominal frame of a top-level window; the drawing area is what is left inside.
    static constexpr int kFrameSide = 4;
    static constexpr int kFrameTop = 24;  // title bar and upper frame

  protected:
    QWidget* makeWidget(QWidget* parentWidget) override;
    void applyGeometry() override;

  private:
    friend class DrawingArea;
    friend class MenuBar;
    void installMenuBar();
    void layoutNow();
    std::unique_ptr<DrawingArea> area_;
    std::unique_ptr<MenuBar> menuBar_;
    QWidget* areaHolder_ = nullptr;
    int modal_ = MODAL_NONE;
};

}  // namespace plat
