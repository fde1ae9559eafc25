/*
 * Gives each runtime window object a Qt widget, made on create() and released on destroy().
 * Positions are bottom-up (y measured from the bottom of the parent or the desktop) and are
 * converted to Qt's top-down coordinates in applyGeometry and currentPos. Events reach
 * handleEvent, which runs the window's callbacks and, for keys, hands the original Qt key event
 * back to the widget. Dialog builds a top-level root holding an optional menu bar and a frame,
 * into which its DrawingArea widget is laid out; that area is the client widget where child
 * controls are created. Help lookup walks the parents, then the dialog owners, then the
 * application window.
 */
#include "platform/gui/window.h"

#include <QApplication>
#include <QFrame>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

#include "platform/gui/controls.h"
#include "platform/gui/fonts.h"
#include "platform/gui/internal.h"
#include "platform/gui/resources.h"
#include "platform/help/help.h"

namespace plat {

bool HelpLabel::showHelp() const { return helpObject && helpObject->showHelp(topic); }

namespace {
// A function-local static shared by every showHelpFor call; empty until set.
std::function<void()>& helpFailed() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

std::function<void()> setHelpFailedHandler(std::function<void()> handler) {
    // Returns the previous handler so a caller can put it back.
    return std::exchange(helpFailed(), std::move(handler));
}

const HelpLabel* helpLabelFor(const Window* w) {
    // Bounded: owners could, by a mistake elsewhere, point round in a circle.
    for (int windows = 0; w && windows < 32; ++windows) {
        const Window* top = nullptr;
        // Walks up the parents to the nearest help link, noting the outermost Dialog on the way.
        // If none has a link, the search goes on from that dialog's owner, as long as the owner is
        // still alive.
        for (const Window* p = w; p; p = p->parent()) {
            if (p->helpLink()) return &*p->helpLink();
            if (dynamic_cast<const Dialog*>(p)) top = p;
        }
        const Window* next = top ? top->owner() : nullptr;
        w = Window::alive(next) ? next : nullptr;
    }
    const Window* app = SETAPPWINDOW();
    // When nothing in the chain has a link, the application window's link is the fallback.
    return app && app->helpLink() ? &*app->helpLink() : nullptr;
}

bool showHelpFor(const Window* w) {
    const HelpLabel* label = helpLabelFor(w);
    if (!label) return false;
    // Returns true once a label exists, even if showing failed; the failure goes to the handler
    // instead.
    if (!label->showHelp() && helpFailed()) helpFailed()();
    return true;
}

Window::Window(Window* parent, Pos pos, Size size, PresParam pp, bool visible)
    : parent_(parent), pos_(pos), size_(size), pp_(std::move(pp)), visible_(visible) {
    gui::registerWindow(this);
}

Window::~Window() {
    // destroy() is virtual; by now only this level is left, so release the widget here.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) it->reset();
    children_.clear();
    delete widget_;
    widget_ = nullptr;
    gui::unregisterWindow(this);
}

void Window::adopt(std::unique_ptr<Window> child) { children_.push_back(std::move(child)); }

Window* Window::create() {
    // A second create() does nothing.
    if (widget_) return this;
    QWidget* pw = nullptr;
    // With no parent, or the desktop as parent, the widget is top-level. Otherwise it goes into
    // the parent's client widget, and a parent not yet created leaves status 2.
    if (parent_ && parent_ != APPDESKTOP()) {
        pw = parent_->clientWidget();
        if (!pw) {
            status_ = 2;
            return this;
        }
    }
    widget_ = makeWidget(pw);
    if (!widget_) {
        status_ = 2;
        return this;
    }
    gui::tagWidget(widget_, this);
    applyGeometry();
    applyPresParam();
    widget_->setEnabled(enabled_);
    // Top-level windows go through show() so they stay above their owner and are raised; child
    // widgets only take the flag.
    if (widget_->isWindow()) {
        if (visible_) show();
    } else {
        widget_->setVisible(visible_);
    }
    status_ = 1;
    return this;
}

bool Window::createHidden() {
    const bool vis = visible_;
    visible_ = false;
    // Calls the base create() by name so Dialog::create, which calls this, does not recurse.
    // visible_ is restored so Dialog::create can show the window afterwards.
    Window::create();
    visible_ = vis;
    return widget_ != nullptr;
}

void Window::destroy() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) it->reset();
    children_.clear();
    // Queued events for this window are dropped. The object itself stays, and create() can build a
    // new widget.
    gui::purgeEvents(this);
    delete widget_;
    widget_ = nullptr;
    status_ = 0;
}

// Forgets the widget without deleting it.
void Window::widgetGone() { widget_ = nullptr; }

void Window::handleEvent(int nEvent, const Value& mp1, const Value& mp2) {
    switch (nEvent) {
        case EVT_KEYBOARD: {
            const int key = mp1.isNumber() ? static_cast<int>(mp1.number()) : 0;
            // Taken first: a callback may run a loop of its own that fetches further events.
            std::optional<gui::RawKey> raw = gui::takeRawKey(nEvent, this);
            keyboard(key);
            // The callback may have destroyed this window.
            if (!Window::alive(this)) return;
            if (key == KEY_F1) showHelpFor(this);
            if (!autoKeyboard || !widget_) return;
            // A raw event from Qt goes back to the widget it came from. A key with no raw record
            // is synthesized as a press and a release for the focused widget inside this window,
            // or else for the window's own widget.
            if (raw) {
                if (!raw->widget) return;
                QKeyEvent e(raw->type, raw->key, raw->modifiers, raw->scanCode, raw->virtualKey,
                            raw->nativeModifiers, raw->text, raw->autoRepeat);
                gui::deliverKey(raw->widget, e);
            } else {
                QWidget* to = QApplication::focusWidget();
                if (!to || (to != widget_ && !widget_->isAncestorOf(to))) to = widget_;
                auto press = gui::keyEventOf(key, QEvent::KeyPress);
                gui::deliverKey(to, *press);
                auto release = gui::keyEventOf(key, QEvent::KeyRelease);
                // The press handler may have destroyed the window.
                if (Window::alive(this)) gui::deliverKey(to, *release);
            }
            return;
        }
        case EVT_KEYUP: {
            std::optional<gui::RawKey> raw = gui::takeRawKey(nEvent, this);
            if (autoKeyboard && raw && raw->widget) {
                QKeyEvent e(raw->type, raw->key, raw->modifiers, raw->scanCode, raw->virtualKey,
                            raw->nativeModifiers, raw->text, raw->autoRepeat);
                gui::deliverKey(raw->widget, e);
            }
            return;
        }
        case EVT_CLOSE:
            if (closeCallback) closeCallback();
            return;
        case EVT_LBUTTON_UP:
            lbUp(mp1, mp2);
            return;
        case EVT_LBUTTON_CLICK:
            if (lbClickCallback) lbClickCallback();
            return;
        case EVT_LBUTTON_DBLCLICK:
            if (lbDblClickCallback) lbDblClickCallback();
            return;
        default:
            return;
    }
}

void Window::keyboard(int nKey) {
    if (keyboardCallback) keyboardCallback(nKey);
}

void Window::lbUp(const Value& mp1, const Value& mp2) {
    if (lbUpCallback) lbUpCallback(mp1, mp2);
}

Pos Window::currentPos() const {
    if (widget_ && widget_->isWindow()) {
        gui::awaitOnScreen(widget_);  // until then the window system knows no frame
        const QPoint corner = gui::frameCorner(widget_);
        // Qt's frame corner is top-down, while the runtime's y is the bottom edge measured from
        // the desktop's bottom. A desktop 1080 high, a corner at y 100 and a height of 300 give
        // 680.
        return {corner.x(), gui::desktopHeight() - corner.y() - currentSize().h};
    }
    return pos_;
}

Size Window::currentSize() const {
    // Top-level windows report the stored size_, not the widget's size.
    if (widget_ && !widget_->isWindow()) return {widget_->width(), widget_->height()};
    return size_;
}

void Window::setPos(Pos pos) {
    pos_ = pos;
    applyGeometry();
}

void Window::setSize(Size size) {
    size_ = size;
    applyGeometry();
}

void Window::setPosAndSize(Pos pos, Size size) {
    pos_ = pos;
    size_ = size;
    applyGeometry();
}

void Window::applyGeometry() {
    if (!widget_) return;
    if (widget_->isWindow()) {
        widget_->resize(size_.w, size_.h);
        gui::placeFrame(widget_, gui::topLevelOrigin(pos_, size_));
        return;
    }
    const QWidget* pw = widget_->parentWidget();
    const int ph = pw ? pw->height() : size_.h;
    // Flips y against the parent's height: a parent 200 high, y 10 and height 30 put the top at
    // 160. Without a parent widget the stored height is used, giving a top of -y.
    widget_->setGeometry(pos_.x, ph - pos_.y - size_.h, size_.w, size_.h);
}

// Needed after this widget's height changes, since each child's Qt top depends on it.
void Window::relayoutChildren() {
    for (auto& c : children_) {
        if (c->widget_ && !c->widget_->isWindow()) c->applyGeometry();
    }
}

// Starts from the widget's current palette, so a colour once set stays until replaced. Colours
// paletteColor cannot map are skipped, and autoFill makes Qt paint the background colour.
void Window::applyPresParam() {
    if (!widget_) return;
    QPalette pal = widget_->palette();
    if (pp_.fgColor) {
        const QColor c = paletteColor(*pp_.fgColor);
        if (c.isValid()) {
            pal.setColor(QPalette::WindowText, c);
            pal.setColor(QPalette::Text, c);
            pal.setColor(QPalette::ButtonText, c);
        }
    }
    if (pp_.bgColor) {
        const QColor c = paletteColor(*pp_.bgColor);
        if (c.isValid()) {
            pal.setColor(QPalette::Window, c);
            widget_->setAutoFillBackground(true);
        }
    }
    widget_->setPalette(pal);
    if (!pp_.font.empty()) widget_->setFont(compoundFont(pp_.font));
}

void Window::show() {
    // Stored even without a widget, so create() shows the window later.
    visible_ = true;
    if (!widget_) return;
    if (widget_->isWindow()) gui::stayAbove(widget_, owner_);
    widget_->show();
    if (widget_->isWindow()) widget_->raise();
}

void Window::hide() {
    visible_ = false;
    if (widget_) widget_->hide();
}

// isHidden reports the window's own state, not whether its ancestors are shown.
bool Window::isVisible() const { return widget_ ? !widget_->isHidden() : visible_; }

void Window::enable() {
    enabled_ = true;
    if (widget_) widget_->setEnabled(true);
}

void Window::disable() {
    enabled_ = false;
    if (widget_) widget_->setEnabled(false);
}

// Qt's isEnabled also turns false when an ancestor is disabled.
bool Window::isEnabled() const { return widget_ ? widget_->isEnabled() : enabled_; }

bool Window::hasFocus() const {
    const QWidget* f = gui::focusedWidget();
    // True when the focus is in the widget or in any of its descendants.
    return widget_ && f && (f == widget_ || widget_->isAncestorOf(f));
}

void Window::setColorFG(int color) {
    pp_.fgColor = color;
    applyPresParam();
}

void Window::setColorBG(int color) {
    pp_.bgColor = color;
    applyPresParam();
}

void Window::setFontCompoundName(const std::string& font) {
    pp_.font = font;
    applyPresParam();
}

Window* Window::fromWidget(const QWidget* w) {
    // Walks up to the nearest widget tagged with a window and stops at the top-level boundary. A
    // tagged window that gui::isLive rejects gives nullptr.
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property("platWindow");
        if (v.isValid()) {
            auto* win = reinterpret_cast<Window*>(v.value<quintptr>());
            return gui::isLive(win) ? win : nullptr;
        }
        if (w->isWindow()) break;
    }
    return nullptr;
}

bool Window::alive(const Window* w) { return gui::isLive(w); }

// ---- DrawingArea

DrawingArea::DrawingArea(Dialog* dialog) : Window(dialog, {0, 0}, {0, 0}) {}

Window* DrawingArea::create() {
    // No geometry is applied, because the dialog's frame layout sizes the area.
    if (widget_) return this;
    widget_ = makeWidget(nullptr);
    gui::tagWidget(widget_, this);
    applyPresParam();
    setStatus(1);
    return this;
}

QWidget* DrawingArea::makeWidget(QWidget*) {
    // The parent is the Dialog passed to the constructor. areaHolder_ exists only once the
    // dialog's own widget is made, so Dialog::create builds that first.
    auto* dlg = static_cast<Dialog*>(parent_);
    auto* w = new QWidget(dlg->areaHolder_);
    w->setFocusPolicy(Qt::NoFocus);
    dlg->areaHolder_->layout()->addWidget(w);
    w->show();
    return w;
}

// ---- Dialog

Dialog::Dialog(Window* parent, Window* owner, Pos pos, Size size, PresParam pp, bool visible)
    : Window(parent, pos, size, std::move(pp), visible),
      area_(std::make_unique<DrawingArea>(this)) {
    owner_ = owner;
}

// Runs Dialog::destroy, so the menu bar and the area go before the root widget.
Dialog::~Dialog() { destroy(); }

// Child controls are created in the drawing area's widget; before it exists, their create() ends
// with status 2.
QWidget* Dialog::clientWidget() const { return area_ ? area_->widget() : nullptr; }

MenuBar* Dialog::menuBar() {
    if (!menuBar_) {
        menuBar_ = std::make_unique<MenuBar>(this);
        // Made on first use. It is installed at once only if the dialog already has its widget;
        // otherwise Dialog::create installs it.
        if (widget_) installMenuBar();
    }
    return menuBar_.get();
}

void Dialog::installMenuBar() {
    menuBar_->create();
    // setMenuBar places the bar above the frame in the root layout, and layoutNow then gives the
    // area its reduced size.
    if (auto* bar = qobject_cast<QMenuBar*>(menuBar_->widget()))
        static_cast<QVBoxLayout*>(widget_->layout())->setMenuBar(bar);
    layoutNow();
}

void Dialog::layoutNow() {
    // A hidden window is not laid out by Qt until shown; controls need the drawing area's size
    // as soon as the dialog is created.
    widget_->layout()->activate();
    widget_->layout()->setGeometry(widget_->rect());
    if (areaHolder_) areaHolder_->layout()->setGeometry(areaHolder_->contentsRect());
}

QWidget* Dialog::makeWidget(QWidget*) {
    const Qt::WindowFlags flags = gui::frameFlags(*this);
    auto* root = new QWidget(nullptr, flags);
    // Closing keeps the widget, so widget_ stays valid and deleting it remains the job of
    // destroy().
    root->setAttribute(Qt::WA_DeleteOnClose, false);
    root->setFocusPolicy(Qt::StrongFocus);
    root->setWindowTitle(QString::fromStdString(title));
    const QImage icn = resourceImage(icon);
    if (!icn.isNull()) root->setWindowIcon(QIcon(QPixmap::fromImage(icn)));
    if (modal_ == MODAL_APPLICATION) root->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* frame = new QFrame(root);
    if (border == BORDER_FIXED_SUNKEN || border == BORDER_FIXED_SUNKEN2) {
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setLineWidth(2);
    } else {
        frame->setFrameStyle(QFrame::NoFrame);
    }
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(0, 0, 0, 0);  // the frame's own width is outside the contents
    inner->setSpacing(0);
    layout->addWidget(frame);
    frame->show();  // not hidden: a layout skips hidden children
    areaHolder_ = frame;
    return root;
}

Window* Dialog::create() {
    // createHidden builds the root hidden; the area, the menu bar and the layout are completed
    // before the dialog is shown.
    if (widget_ || !createHidden()) return this;
    area_->create();
    if (menuBar_) installMenuBar();
    layoutNow();
    if (visible_) show();
    return this;
}

void Dialog::destroy() {
    if (menuBar_) menuBar_->destroy();
    if (area_) area_->destroy();
    // The menu bar and the area go first, since their widgets sit inside the root widget deleted
    // here. The frame goes with the root, hence areaHolder_ is cleared.
    Window::destroy();
    areaHolder_ = nullptr;
}

void Dialog::setTitle(const std::string& t) {
    title = t;
    if (widget_) widget_->setWindowTitle(QString::fromStdString(t));
}

void Dialog::setModalState(int state) {
    if (state == modal_) return;
    modal_ = state;
    if (!widget_) return;
    // Hands gui::setModality a callback that reapplies this dialog's geometry.
    gui::setModality(widget_, state == MODAL_APPLICATION, [this] { applyGeometry(); });
}

void Dialog::setSize(Size size) {
    // The unqualified call reaches the dialog's own applyGeometry, which turns the outer size into
    // the client size.
    size_ = size;
    applyGeometry();
}

void Dialog::applyGeometry() {
    if (!widget_) return;
    // size_ is the outer size including the frame. The client is w - 2*kFrameSide by h - kFrameTop
    // - kFrameSide, never below 0.
    const QSize client(std::max(0, size_.w - 2 * kFrameSide),
                       std::max(0, size_.h - kFrameTop - kFrameSide));
    const bool fixed = border == BORDER_FIXED_SUNKEN || border == BORDER_FIXED_SUNKEN2;
    if (fixed) {
        // Fixed borders fix the size, so the user cannot resize the dialog.
        widget_->setFixedSize(client);
    } else {
        widget_->resize(client);
    }
    // Lays out the area again at once, so controls see the new size.
    if (area_ && area_->widget()) layoutNow();
    QPoint origin;
    if (parent_ && parent_ != APPDESKTOP() && parent_->clientWidget()) {
        const QWidget* pc = parent_->clientWidget();
        const QPoint bl = pc->mapToGlobal(QPoint(0, pc->height()));
        // Inside a parent's client area the position is measured from that area's bottom-left
        // corner in screen coordinates: y = bottom - pos.y - size.h.
        origin = QPoint(bl.x() + pos_.x, bl.y() - pos_.y - size_.h);
    } else {
        origin = gui::topLevelOrigin(pos_, size_);
    }
    gui::placeFrame(widget_, origin);
}

}  // namespace plat
