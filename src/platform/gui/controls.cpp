/*
 * Implements the dialog controls on Qt widgets: each class keeps its properties in plain fields,
 * makeWidget builds the Qt widget from them at create(), and setters store the field and also
 * update widget_ when it exists. User actions never call back directly: Qt signals post events
 * with POSTAPPEVENT, and handleEvent later updates the cached state (checked_, marked_, current_)
 * and runs the callback. Indices are 1-based at the class interface and converted to Qt's 0-based
 * rows, 0 meaning none. Static shares a mutex-guarded image and atomic size with its label, so
 * another thread can set an image or read the size.
 */
#include "platform/gui/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>
#include <mutex>
#include <utility>

#include "platform/gui/fonts.h"
#include "platform/gui/internal.h"
#include "platform/gui/resources.h"

namespace plat {

// ---- Static

struct Static::Shared {
    // Guards image between setImage on any thread and the label's paintEvent on the GUI thread.
    std::mutex mutex;
    QImage image;
    // Last laid-out width and height, written on the GUI thread by resizeEvent and applyGeometry
    // and read by drawnSize from any thread.
    std::atomic<int> w{0};
    std::atomic<int> h{0};
    // A QPointer turns null when the widget is destroyed, so a queued repaint from setImage finds
    // no dangling widget.
    QPointer<QWidget> widget;
};

namespace {

// A QLabel that paints the shared image over its normal contents and publishes its own size.
class StaticLabel : public QLabel {
  public:
    StaticLabel(QWidget* parent, std::shared_ptr<void> keep, std::mutex* m, QImage* img,
                std::atomic<int>* w, std::atomic<int>* h)
        : QLabel(parent), keep_(std::move(keep)), mutex_(m), image_(img), w_(w), h_(h) {}

  protected:
    // The label draws first (text, pixmap or frame), then the image at the top-left, under the
    // mutex so a concurrent setImage cannot swap it mid-draw.
    void paintEvent(QPaintEvent* e) override {
        QLabel::paintEvent(e);
        std::lock_guard lock(*mutex_);
        if (!image_->isNull()) {
            QPainter p(this);
            p.drawImage(0, 0, *image_);
        }
    }
    // Publishes the new size for drawnSize on other threads.
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        w_->store(width());
        h_->store(height());
    }

  private:
    // Holds the Shared alive as long as the label lives, so the raw pointers below stay valid even
    // after the Static is gone.
    std::shared_ptr<void> keep_;
    std::mutex* mutex_;
    QImage* image_;
    std::atomic<int>* w_;
    std::atomic<int>* h_;
};

// Centre is tested before right and vertical centre before bottom, so options 3 (TEXT_CENTER plus
// TEXT_RIGHT) centres the text; with no flags it is left and top.
Qt::Alignment alignmentOf(int options) {
    Qt::Alignment a;
    if (options & TEXT_CENTER) {
        a |= Qt::AlignHCenter;
    } else if (options & TEXT_RIGHT) {
        a |= Qt::AlignRight;
    } else {
        a |= Qt::AlignLeft;
    }
    if (options & TEXT_VCENTER) {
        a |= Qt::AlignVCenter;
    } else if (options & TEXT_BOTTOM) {
        a |= Qt::AlignBottom;
    } else {
        a |= Qt::AlignTop;
    }
    return a;
}

// Fits a control's caption to its box in the font the program gave it (see controls.h).
void fitCaption(QWidget* w, const PresParam& pp) {
    // No widget before create(), so nothing to fit.
    if (!w) return;
    // An empty font string means the program set none, so fitText uses the parent's font.
    if (pp.font.empty()) return fitText(w, nullptr);
    const QFont f = compoundFont(pp.font);
    fitText(w, &f);
}

// CR LF is replaced before lone CR, so "a\r\nb" gives one line break, not two.
QString staticText(const std::string& caption) {
    QString s = QString::fromStdString(caption);
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

}  // namespace

// shared_ exists from construction, so setImage and drawnSize work before create(); drawnSize then
// gives 0,0.
Static::Static(Window* parent, Pos pos, Size size, PresParam pp, bool visible)
    : Window(parent, pos, size, std::move(pp), visible), shared_(std::make_shared<Shared>()) {}

Static::~Static() { destroy(); }

// A group box becomes a plain QGroupBox; every other type becomes a StaticLabel sharing shared_
// and styled by type.
QWidget* Static::makeWidget(QWidget* parentWidget) {
    if (type == STATIC_GROUPBOX) {
        auto* g = new QGroupBox(QString::fromStdString(caption), parentWidget);
        shared_->widget = g;
        return g;
    }
    auto* l = new StaticLabel(parentWidget, shared_, &shared_->mutex, &shared_->image, &shared_->w,
                              &shared_->h);
    // Plain text stops a caption such as "<b>" being read as rich text; zero margin and indent
    // keep the text at the box's edge.
    l->setTextFormat(Qt::PlainText);
    l->setMargin(0);
    l->setIndent(0);
    switch (type) {
        case STATIC_RECESSEDBOX:
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            l->setLineWidth(1);
            break;
        case STATIC_RAISEDBOX:
            l->setFrameStyle(QFrame::Panel | QFrame::Raised);
            l->setLineWidth(1);
            break;
        case STATIC_RECESSEDLINE:
            // A line is vertical when the box is taller than wide: a 2x100 box gives VLine, a
            // 100x2 box HLine.
            l->setFrameStyle((size_.h > size_.w ? QFrame::VLine : QFrame::HLine) | QFrame::Sunken);
            break;
        case STATIC_RAISEDLINE:
            l->setFrameStyle((size_.h > size_.w ? QFrame::VLine : QFrame::HLine) | QFrame::Raised);
            break;
        case STATIC_BITMAP: {
            const QImage img = resourceImage(bitmap);
            if (!img.isNull()) {
                l->setPixmap(QPixmap::fromImage(img));
                // With autoSize the box takes the bitmap's pixel size; a null image leaves size_
                // as given.
                if (autoSize) size_ = {img.width(), img.height()};
            }
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            break;
        }
        default:
            l->setText(staticText(caption));
            l->setAlignment(alignmentOf(options));
            // Wrapping only with TEXT_WORDBREAK (16); otherwise a long line stays on one line.
            l->setWordWrap((options & TEXT_WORDBREAK) != 0);
            break;
    }
    shared_->widget = l;
    return l;
}

// fitCaption runs first because its last resort may grow the box; the size is then stored
// directly, since a hidden widget gets its resize event only when shown.
void Static::applyGeometry() {
    Window::applyGeometry();
    fitCaption(widget_, pp_);
    if (widget_) {
        shared_->w.store(widget_->width());
        shared_->h.store(widget_->height());
    }
}

void Static::applyPresParam() {
    Window::applyPresParam();
    fitCaption(widget_, pp_);
}

// A bitmap label keeps its pixmap, so only the field changes; the group box is found by its widget
// class rather than by type.
void Static::setCaption(const std::string& text) {
    caption = text;
    if (!widget_) return;
    if (auto* g = qobject_cast<QGroupBox*>(widget_)) {
        g->setTitle(QString::fromStdString(text));
    } else if (type != STATIC_BITMAP) {
        static_cast<QLabel*>(widget_)->setText(staticText(text));
    }
    // Re-applying geometry fits the new caption to the box.
    applyGeometry();
}

// Swaps the image under the mutex, then asks the GUI thread to repaint.
void Static::setImage(const QImage& img) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->image = img;
    }
    // Only a weak pointer goes into the queued call, so it does not keep the Shared alive; a
    // Static and label destroyed before it runs make it a no-op.
    std::weak_ptr<Shared> weak = shared_;
    runOnGuiThread([weak] {
        if (auto s = weak.lock())
            if (s->widget) s->widget->update();
    });
}

Size Static::drawnSize() const { return {shared_->w.load(), shared_->h.load()}; }

// ---- PushButton

PushButton::PushButton(Window* parent, Pos pos, Size size, PresParam pp, bool visible)
    : Window(parent, pos, size, std::move(pp), visible) {}

// The click only posts EVT_ACTIVATE; activateCallback runs later in handleEvent, the same path
// press() takes.
QWidget* PushButton::makeWidget(QWidget* parentWidget) {
    auto* b = new QPushButton(gui::mnemonicText(caption), parentWidget);
    // Not auto-default, so focusing this button does not make Enter in a dialog press it.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(b, &QPushButton::clicked,
                     [this] { POSTAPPEVENT(EVT_ACTIVATE, {}, {}, this); });
    return b;
}

void PushButton::setCaption(const std::string& text) {
    caption = text;
    if (widget_) static_cast<QPushButton*>(widget_)->setText(gui::mnemonicText(text));
    applyGeometry();
}

void PushButton::applyGeometry() {
    Window::applyGeometry();
    fitCaption(widget_, pp_);
}

void PushButton::applyPresParam() {
    Window::applyPresParam();
    fitCaption(widget_, pp_);
}

void PushButton::press() { POSTAPPEVENT(EVT_ACTIVATE, {}, {}, this); }

// EVT_ACTIVATE is consumed even without a callback; other events go to the base class.
void PushButton::handleEvent(int nEvent, const Value& mp1, const Value& mp2) {
    if (nEvent == EVT_ACTIVATE) {
        if (activateCallback) activateCallback();
        return;
    }
    Window::handleEvent(nEvent, mp1, mp2);
}

// ---- CheckBox

CheckBox::CheckBox(Window* parent, Pos pos, Size size, PresParam pp, bool visible)
    : Window(parent, pos, size, std::move(pp), visible) {}

// Starts from checked_ so a setChecked before create() shows; clicked is emitted for user toggles
// only, not for setChecked, so only those post EVT_SELECTED.
QWidget* CheckBox::makeWidget(QWidget* parentWidget) {
    auto* c = new QCheckBox(gui::mnemonicText(caption), parentWidget);
    c->setChecked(checked_);
    QObject::connect(c, &QCheckBox::clicked,
                     [this](bool on) { POSTAPPEVENT(EVT_SELECTED, on, {}, this); });
    return c;
}

void CheckBox::applyGeometry() {
    Window::applyGeometry();
    fitCaption(widget_, pp_);
}

void CheckBox::applyPresParam() {
    Window::applyPresParam();
    fitCaption(widget_, pp_);
}

// After create() the widget answers, which may be ahead of checked_ until the posted EVT_SELECTED
// is handled.
bool CheckBox::getChecked() const {
    return widget_ ? static_cast<QCheckBox*>(widget_)->isChecked() : checked_;
}

void CheckBox::setChecked(bool on) {
    checked_ = on;
    if (widget_) static_cast<QCheckBox*>(widget_)->setChecked(on);
}

void CheckBox::setData() {
    if (!dataLink) return;
    const Value v = dataLink(Value());
    // Anything but a logical true from the link, an empty Value included, unticks the box.
    setChecked(v.isLogical() && v.logical());
}

bool CheckBox::getData() {
    const bool on = getChecked();
    // The link is called with the state to store; its return value is ignored.
    if (dataLink) dataLink(Value(on));
    return on;
}

void CheckBox::handleEvent(int nEvent, const Value& mp1, const Value& mp2) {
    if (nEvent == EVT_SELECTED) {
        // checked_ takes the user's click before the callback sees it.
        checked_ = mp1.isLogical() && mp1.logical();
        if (selectedCallback) selectedCallback(checked_);
        return;
    }
    Window::handleEvent(nEvent, mp1, mp2);
}

// ---- SingleLineEdit

SingleLineEdit::SingleLineEdit(Window* parent, Pos pos, Size size, PresParam pp, bool visible)
    : Window(parent, pos, size, std::move(pp), visible) {}

namespace {
// Any align other than 1 or 2, such as 0 or 5, gives left; the text is always vertically centred.
Qt::Alignment sleAlignment(int align) {
    const Qt::Alignment h = align == 2   ? Qt::AlignRight
                            : align == 1 ? Qt::AlignHCenter
                                         : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
}
}  // namespace

QWidget* SingleLineEdit::makeWidget(QWidget* parentWidget) {
    auto* e = new QLineEdit(parentWidget);
    // A buffer length of 0 or less falls back to 32767, QLineEdit's own default maximum.
    e->setMaxLength(bufferLength > 0 ? bufferLength : 32767);
    e->setReadOnly(!editable);
    e->setAlignment(sleAlignment(align));
    e->setAcceptDrops(false);
    e->setDragEnabled(false);
    e->setFocusPolicy(Qt::StrongFocus);
    // Without autoKeyboard no context menu is offered, so its cut and paste entries cannot edit
    // the text.
    if (!autoKeyboard) e->setContextMenuPolicy(Qt::NoContextMenu);
    return e;
}

std::string SingleLineEdit::editBuffer() const {
    if (!widget_) return {};
    return gui::qStringToOem(static_cast<QLineEdit*>(widget_)->text());
}

// Before create() the text is not kept anywhere.
void SingleLineEdit::setData(std::string_view oemText) {
    if (!widget_) return;
    auto* e = static_cast<QLineEdit*>(widget_);
    // The shown text is the buffer, whatever its length: the field sized it at creation.
    if (static_cast<int>(oemText.size()) > e->maxLength())
        e->setMaxLength(static_cast<int>(oemText.size()));
    e->setText(gui::oemToQString(oemText));
}

void SingleLineEdit::setData() {
    if (!dataLink) return;
    const Value v = dataLink(Value());
    // The qualified call bypasses a subclass's setData(text) override, so the linked text is shown
    // as it is.
    SingleLineEdit::setData(v.isText() ? std::string_view(v.text()) : std::string_view());
}

// The link receives the shown text and what it returns comes back; without a link the text itself.
Value SingleLineEdit::getData() {
    const Value v(editBuffer());
    return dataLink ? dataLink(v) : v;
}

// Qt's 0-based positions become 1-based with an exclusive end: "bc" selected in "abcd" (start 1,
// two characters) gives {2, 4}; a caret after "a" gives {2, 2}.
Marked SingleLineEdit::queryMarked() const {
    if (!widget_) return {};
    auto* e = static_cast<QLineEdit*>(widget_);
    if (e->hasSelectedText()) {
        const int s = e->selectionStart();
        return {s + 1, s + static_cast<int>(e->selectedText().size()) + 1};
    }
    const int c = e->cursorPosition();
    return {c + 1, c + 1};
}

// Both ends become 0-based and are clamped to the text, so {0, 99} on "abc" selects all three; an
// empty or reversed range becomes a caret at its start.
void SingleLineEdit::setMarked(Marked range) {
    if (!widget_) return;
    auto* e = static_cast<QLineEdit*>(widget_);
    const int len = static_cast<int>(e->text().size());
    const int s = std::clamp(range.start - 1, 0, len);
    const int end = std::clamp(range.end - 1, 0, len);
    // Every call consumes the hint, so a setFirstChar affects only the next setMarked.
    const int wanted = std::exchange(firstWanted_, 0);
    if (end > s) {
        // The view scrolls to the cursor: it goes to the end the mark moved to, so that a mark
        // moved left (or to the first character wanted in view) shows its start.
        const bool cursorAtStart = s < e->cursorPosition() || s + 1 == wanted;
        if (cursorAtStart) {
            // A negative length selects backwards from end and leaves the cursor at s; with the
            // cursor at 5 and range {3, 5}, s = 2 is left of it, so the cursor goes to the start.
            e->setSelection(end, s - end);
        } else {
            e->setSelection(s, end - s);
        }
    } else {
        e->deselect();
        e->setCursorPosition(s);
    }
}

void SingleLineEdit::setFirstChar(int pos) {
    if (!widget_) return;
    auto* e = static_cast<QLineEdit*>(widget_);
    // QLineEdit scrolls to its cursor: bring the wanted first character into view.
    e->setCursorPosition(std::max(0, pos - 1));
    // Kept at 1 or more so it stays apart from 0, which means no hint; setMarked compares it with
    // s + 1.
    firstWanted_ = std::max(1, pos);
}

bool SingleLineEdit::copyMarked() {
    if (!widget_) return false;
    auto* e = static_cast<QLineEdit*>(widget_);
    if (!e->hasSelectedText()) return false;
    // Copies the selected QString straight to QApplication's clipboard, without clipboardSetText's
    // OEM conversion.
    QApplication::clipboard()->setText(e->selectedText());
    return true;
}

void SingleLineEdit::setEditable(bool on) {
    editable = on;
    if (widget_) static_cast<QLineEdit*>(widget_)->setReadOnly(!on);
}

void SingleLineEdit::setBufferLength(int n) {
    bufferLength = n;
    // Same 32767 fallback as makeWidget for lengths of 0 or less.
    if (widget_) static_cast<QLineEdit*>(widget_)->setMaxLength(n > 0 ? n : 32767);
}

void SingleLineEdit::setAlign(int a) {
    align = a;
    if (widget_) static_cast<QLineEdit*>(widget_)->setAlignment(sleAlignment(a));
}

// ---- MultiLineEdit

MultiLineEdit::MultiLineEdit(Window* parent, Pos pos, Size size, PresParam pp, bool visible)
    : Window(parent, pos, size, std::move(pp), visible) {}

// wordWrap, the scroll flags and ignoreTab are read here, when the widget is made.
QWidget* MultiLineEdit::makeWidget(QWidget* parentWidget) {
    auto* e = new QPlainTextEdit(parentWidget);
    e->setReadOnly(!editable);
    e->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    e->setHorizontalScrollBarPolicy(horizScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    e->setVerticalScrollBarPolicy(vertScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // With ignoreTab, Tab moves focus instead of inserting a tab character.
    e->setTabChangesFocus(ignoreTab);
    return e;
}

// The widget holds lines split by LF; they become CR LF here, so "a\nb" is returned as "a\r\nb" in
// OEM bytes.
std::string MultiLineEdit::editBuffer() const {
    if (!widget_) return {};
    QString t = static_cast<QPlainTextEdit*>(widget_)->toPlainText();
    t.replace("\n", "\r\n");
    return gui::qStringToOem(t);
}

// CR LF becomes LF, the reverse of editBuffer; clearing the modified flag afterwards makes
// changed() report only later edits.
void MultiLineEdit::setData(std::string_view oemText) {
    if (!widget_) return;
    QString t = gui::oemToQString(oemText);
    t.replace("\r\n", "\n");
    auto* e = static_cast<QPlainTextEdit*>(widget_);
    e->setPlainText(t);
    e->document()->setModified(false);
}

// False before create().
bool MultiLineEdit::changed() const {
    return widget_ && static_cast<QPlainTextEdit*>(widget_)->document()->isModified();
}

void MultiLineEdit::setData() {
    if (!dataLink) return;
    const Value v = dataLink(Value());
    setData(v.isText() ? std::string_view(v.text()) : std::string_view());
}

Value MultiLineEdit::getData() {
    const Value v(editBuffer());
    return dataLink ? dataLink(v) : v;
}

// ---- ListBox

ListBox::ListBox(Window* parent, Pos pos, Size size, PresParam pp, bool visible)
    : Window(parent, pos, size, std::move(pp), visible) {}

// Fills the widget from items_ and marked_ kept before create(); row changes post EVT_ITEM_MARKED
// and activation posts EVT_ITEM_SELECTED, both with 1-based rows.
QWidget* ListBox::makeWidget(QWidget* parentWidget) {
    auto* l = new QListWidget(parentWidget);
    for (const auto& it : items_) l->addItem(QString::fromStdString(it));
    if (marked_ > 0) l->setCurrentRow(marked_ - 1);
    // Connected after the initial row is set, so that row posts no EVT_ITEM_MARKED.
    QObject::connect(l, &QListWidget::currentRowChanged,
                     [this](int row) { POSTAPPEVENT(EVT_ITEM_MARKED, row + 1, {}, this); });
    QObject::connect(l, &QListWidget::itemActivated, [this, l](QListWidgetItem* item) {
        POSTAPPEVENT(EVT_ITEM_SELECTED, l->row(item) + 1, {}, this);
    });
    return l;
}

int ListBox::addItem(const std::string& text) {
    items_.push_back(text);
    if (widget_) static_cast<QListWidget*>(widget_)->addItem(QString::fromStdString(text));
    return static_cast<int>(items_.size());
}

void ListBox::clear() {
    items_.clear();
    marked_ = 0;
    if (widget_) static_cast<QListWidget*>(widget_)->clear();
}

int ListBox::numItems() const { return static_cast<int>(items_.size()); }

std::string ListBox::getItem(int index) const {
    return index >= 1 && index <= numItems() ? items_[index - 1] : std::string();
}

// A current row of -1 (none) becomes 0 and gives an empty list; at most one index is returned.
std::vector<int> ListBox::getData() const {
    const int row = widget_ ? static_cast<QListWidget*>(widget_)->currentRow() + 1 : marked_;
    if (row <= 0) return {};
    return {row};
}

// setCurrentRow emits currentRowChanged when the row changes, so this also posts EVT_ITEM_MARKED
// and itemMarkedCallback runs later; index 0 gives row -1, no current row.
void ListBox::setData(int index) {
    marked_ = index;
    if (widget_) static_cast<QListWidget*>(widget_)->setCurrentRow(index - 1);
}

void ListBox::handleEvent(int nEvent, const Value& mp1, const Value& mp2) {
    // A non-number mp1 counts as index 0.
    const int index = mp1.isNumber() ? static_cast<int>(mp1.number()) : 0;
    if (nEvent == EVT_ITEM_MARKED) {
        marked_ = index;
        if (itemMarkedCallback) itemMarkedCallback(index);
        return;
    }
    if (nEvent == EVT_ITEM_SELECTED) {
        if (itemSelectedCallback) itemSelectedCallback(index);
        return;
    }
    Window::handleEvent(nEvent, mp1, mp2);
}

// ---- ComboBox

ComboBox::ComboBox(Window* parent, Pos pos, Size size, PresParam pp, bool visible)
    : Window(parent, pos, size, std::move(pp), visible) {}

// Only activated, which Qt emits for user choices and not for setCurrentIndex, posts
// EVT_ITEM_SELECTED, so setData runs no callback.
QWidget* ComboBox::makeWidget(QWidget* parentWidget) {
    auto* c = new QComboBox(parentWidget);
    c->setEditable(false);
    c->setFocusPolicy(Qt::StrongFocus);
    for (const auto& it : items_) c->addItem(QString::fromStdString(it));
    // current_ 0 gives index -1, no item shown.
    c->setCurrentIndex(current_ - 1);
    QObject::connect(c, qOverload<int>(&QComboBox::activated),
                     [this](int i) { POSTAPPEVENT(EVT_ITEM_SELECTED, i + 1, {}, this); });
    return c;
}

int ComboBox::addItem(const std::string& text) {
    items_.push_back(text);
    if (widget_) static_cast<QComboBox*>(widget_)->addItem(QString::fromStdString(text));
    return static_cast<int>(items_.size());
}

void ComboBox::clear() {
    items_.clear();
    current_ = 0;
    if (widget_) static_cast<QComboBox*>(widget_)->clear();
}

int ComboBox::numItems() const { return static_cast<int>(items_.size()); }

std::string ComboBox::getItem(int index) const {
    return index >= 1 && index <= numItems() ? items_[index - 1] : std::string();
}

int ComboBox::getData() const {
    return widget_ ? static_cast<QComboBox*>(widget_)->currentIndex() + 1 : current_;
}

void ComboBox::setData(int index) {
    // Out-of-range indices, such as 7 with three items, become 0 (none).
    current_ = index >= 1 && index <= numItems() ? index : 0;
    if (widget_) static_cast<QComboBox*>(widget_)->setCurrentIndex(current_ - 1);
}

std::string ComboBox::fieldText() const {
    // Read back as UTF-8, the encoding addItem used for the items.
    if (widget_) return static_cast<QComboBox*>(widget_)->currentText().toStdString();
    return getItem(current_);
}

void ComboBox::applyGeometry() {
    // A top-level combo box uses the base geometry.
    if (!widget_ || widget_->isWindow()) return Window::applyGeometry();
    // The rectangle holds the dropped list too; the field takes its top.
    const int field = std::min(size_.h, widget_->sizeHint().height());
    const QWidget* pw = widget_->parentWidget();
    const int ph = pw ? pw->height() : size_.h;
    // y counts up from the parent's bottom edge: parent height 300, pos.y 50, height 100 put the
    // top at 300 - 50 - 100 = 150, and a 24-pixel field spans 150 to 174.
    widget_->setGeometry(pos_.x, ph - pos_.y - size_.h, size_.w, field);
}

void ComboBox::handleEvent(int nEvent, const Value& mp1, const Value& mp2) {
    if (nEvent == EVT_ITEM_SELECTED) {
        // A non-number mp1 counts as 0, no item.
        current_ = mp1.isNumber() ? static_cast<int>(mp1.number()) : 0;
        if (itemSelectedCallback) itemSelectedCallback(current_);
        return;
    }
    Window::handleEvent(nEvent, mp1, mp2);
}

// ---- MenuBar and Menu

MenuBar::MenuBar(Window* dialog) : Window(dialog, {0, 0}, {0, 0}) {}

QWidget* MenuBar::makeWidget(QWidget*) {
    auto* bar = new QMenuBar(parent_->widget());
    // Keeps the bar inside its dialog rather than in the platform's global menu bar.
    bar->setNativeMenuBar(false);
    // The menus are made with the bar as their parent, so the bar must be there while they are.
    widget_ = bar;
    for (Menu* m : menus_) {
        m->create();
        if (auto* qm = qobject_cast<QMenu*>(m->widget())) bar->addMenu(qm);
    }
    widget_ = nullptr;
    return bar;
}

// Menus added before the bar exists are made in makeWidget; after that, at once.
void MenuBar::addItem(Menu* menu) {
    menus_.push_back(menu);
    if (!widget_) return;
    menu->create();
    if (auto* qm = qobject_cast<QMenu*>(menu->widget()))
        static_cast<QMenuBar*>(widget_)->addMenu(qm);
}

// Null for indices outside 1 to numItems().
Menu* MenuBar::menu(int index) const {
    return index >= 1 && index <= numItems() ? menus_[index - 1] : nullptr;
}

// A menu is a popup window: it shows when its title is chosen, never on create().
Menu::Menu(Window* parent, PresParam pp) : Window(parent, {0, 0}, {0, 0}, std::move(pp), false) {}

QWidget* Menu::makeWidget(QWidget*) {
    QWidget* pw = parent_ ? parent_->widget() : nullptr;
    auto* m = new QMenu(gui::mnemonicText(title), pw);
    // A menu without its own font takes its parent's program-set font, if any.
    if (pp_.font.empty() && parent_ && !parent_->presParam().font.empty())
        m->setFont(compoundFont(parent_->presParam().font));
    for (int i = 1; i <= numItems(); ++i) {
        // addAction reads widget_, so it points at the new menu for each item and is cleared
        // after.
        widget_ = m;
        addAction(i);
    }
    widget_ = nullptr;
    return m;
}

// index is 1-based into items_; separators get no action and post no event.
void Menu::addAction(int index) {
    auto* m = static_cast<QMenu*>(widget_);
    const Item& it = items_[index - 1];
    if (it.style == MIS_SEPARATOR) {
        m->addSeparator();
        return;
    }
    QAction* a = m->addAction(gui::mnemonicText(it.caption));
    if (it.attr & MIA_CHECKED) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    if (it.attr & MIA_DISABLED) a->setEnabled(false);
    // Captures the index, not the item, so the action is looked up again when the event is
    // handled.
    QObject::connect(a, &QAction::triggered, [this, index, a] {
        // A check mark stays as the program set it.
        if (a->isCheckable()) a->setChecked((items_[index - 1].attr & MIA_CHECKED) != 0);
        // The item's action runs later, in handleEvent.
        POSTAPPEVENT(EVT_ACTIVATE, index, {}, this);
    });
}

// Before create() the item is only stored; after, it is added to the live menu too.
int Menu::addItem(const std::string& caption, std::function<void()> action, int style, int attr) {
    items_.push_back(Item{caption, std::move(action), style, attr});
    const int index = numItems();
    if (widget_) addAction(index);
    return index;
}

std::string Menu::itemCaption(int index) const {
    return index >= 1 && index <= numItems() ? items_[index - 1].caption : std::string();
}

bool Menu::isItemChecked(int index) const {
    return index >= 1 && index <= numItems() && (items_[index - 1].attr & MIA_CHECKED) != 0;
}

bool Menu::isSeparator(int index) const {
    return index >= 1 && index <= numItems() && items_[index - 1].style == MIS_SEPARATOR;
}

// Takes the same event path as a click; the item's MIA_DISABLED attribute is not consulted here.
void Menu::selectItem(int index) { POSTAPPEVENT(EVT_ACTIVATE, index, {}, this); }

void Menu::handleEvent(int nEvent, const Value& mp1, const Value& mp2) {
    if (nEvent == EVT_ACTIVATE) {
        const int index = mp1.isNumber() ? static_cast<int>(mp1.number()) : 0;
        // Numbers out of range and items without an action are ignored.
        if (index >= 1 && index <= numItems() && items_[index - 1].action) {
            auto action = items_[index - 1].action;  // the action may change the menu
            action();
        }
        return;
    }
    Window::handleEvent(nEvent, mp1, mp2);
}

}  // namespace plat
