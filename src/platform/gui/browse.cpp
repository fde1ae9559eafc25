/*
 * Shows a window of table rows in a Qt table view, reading them through the browse's movement
 * callbacks and column data links, and keeps only the visible rows in its model. The view and the
 * scroll bar do not act on input themselves. They post it back as EVT_INVOKE events, and
 * handleEvent turns those into moves that each end in refreshAll. refreshAll places the table
 * around the cursor row, reads up to capacity rows, swaps them into the model and returns the
 * table to the cursor record. Column widths come from fitColumnWidths, fed with given widths,
 * heading needs and the content needs noted as rows are read.
 */
#include "platform/gui/browse.h"

#include <QAbstractTableModel>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/codepage/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "platform/gui/internal.h"
#include "platform/value/runtime.h"

namespace plat {

namespace {

// What the view's own input asks of the browse, queued as EVT_INVOKE (mp1 the action).
enum Invoke : int {
    kClickRow = 1,  // mp2: the row (0-based)
    kWheel = 2,     // mp2: rows, negative up
    kScroll = 3,    // mp2: the scroll bar's slider action
    kSliderTo = 4,  // mp2: the slider position
    kResized = 5,
    kClickCell = 6,  // mp2: row * kCellStride + column (both 0-based)
    kDblClick = 7,
};
// Packs a cell into one event argument, split back by / and % in handleEvent. For example, row 2,
// column 3 becomes 2*4096+3 = 8195. The split holds only while the column stays below 4096.
constexpr int kCellStride = 4096;

// The width a text takes as Qt lays it out: fractional, so rounded up (Qt elides a text that
// passes its room by a fraction of a pixel).
int textWidth(const QFont& font, const QString& text) {
    // For example, an advance of 57.2 gives 58.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// Cells never show Qt's focus frame: the cursor is the highlighted row.
class NoFocusDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The focus flag is cleared on a copy, so the base class draws everything else as usual.
        QStyleOptionViewItem o(option);
        o.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(p, o, index);
    }
};

}  // namespace

// The rows read last; painting reads only these.
class Browse::Model : public QAbstractTableModel {
  public:
    // The number of headings sets the column count. align holds one entry per heading, and
    // configure refills both.
    std::vector<QString> headings;
    std::vector<Qt::Alignment> align;
    // One vector of texts per visible row, top first. A row shorter than the headings shows empty
    // cells.
    std::vector<std::vector<QString>> rows;
    int cursor = -1;     // highlighted row, -1 none
    int cursorCol = -1;  // in cell mode the highlighted column of that row, else -1
    // An invalid colour leaves the role unset, so the style's colour shows.
    QColor fg, bg, hiFg, hiBg;

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(headings.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const auto r = static_cast<std::size_t>(index.row());
        const auto c = static_cast<std::size_t>(index.column());
        if (r >= rows.size() || c >= headings.size()) return {};
        // With cursorCol -1 the whole cursor row is highlighted; otherwise only its cell at
        // cursorCol is. With cursor -1 no cell is highlighted.
        const bool hi = index.row() == cursor && (cursorCol < 0 || index.column() == cursorCol);
        switch (role) {
            case Qt::DisplayRole:
                return c < rows[r].size() ? rows[r][c] : QString();
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(align[c] | Qt::AlignVCenter);
            case Qt::ForegroundRole: {
                const QColor& col = hi ? hiFg : fg;
                return col.isValid() ? QVariant(col) : QVariant();
            }
            case Qt::BackgroundRole: {
                const QColor& col = hi ? hiBg : bg;
                return col.isValid() ? QVariant(col) : QVariant();
            }
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            static_cast<std::size_t>(section) >= headings.size())
            return {};
        return headings[static_cast<std::size_t>(section)];
    }
    // An empty reset pair makes the view query the counts and headings again after configure has
    // changed them.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    // Split in two so that refreshAll can replace the rows between the calls.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
};

// The Qt view: its mouse, wheel and size changes become events of the browse.
class Browse::View : public QTableView {
  public:
    View(Browse* owner, QWidget* parent) : QTableView(parent), owner_(owner) {}

  protected:
    // The press moves nothing itself. It posts the cell under the point, or just the row when no
    // column is there, and presses below the last row are dropped.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const int row = rowAt(e->position().toPoint().y());
        const int col = columnAt(e->position().toPoint().x());
        if (row >= 0 && col >= 0)
            POSTAPPEVENT(EVT_INVOKE, kClickCell, row * kCellStride + col, owner_);
        else if (row >= 0)
            POSTAPPEVENT(EVT_INVOKE, kClickRow, row, owner_);
    }
    // Left empty, so drags and releases never reach the item view's own handling.
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // Qt sends press, release, double click: the press already moved the cursor.
        if (e->button() == Qt::LeftButton) POSTAPPEVENT(EVT_INVOKE, kDblClick, {}, owner_);
    }
    void wheelEvent(QWheelEvent* e) override {
        // Counts whole notches of 120 units, so a partial delta of 60 gives 0. Each notch moves
        // three rows, and a delta away from the user (positive) moves up: one such notch posts -3.
        const int steps = e->angleDelta().y() / 120;
        if (steps != 0) POSTAPPEVENT(EVT_INVOKE, kWheel, -3 * steps, owner_);
        // Accepted even when nothing is posted, so the wheel does not pass on to a parent widget.
        e->accept();
    }
    void focusInEvent(QFocusEvent* e) override {
        // Not the item view's: it would make the first cell current and frame it.
        QAbstractScrollArea::focusInEvent(e);
        viewport()->update();
    }
    void resizeEvent(QResizeEvent* e) override {
        QTableView::resizeEvent(e);
        // Posted after Qt has resized the view, so handleEvent recounts the rows that fit against
        // the new height.
        POSTAPPEVENT(EVT_INVOKE, kResized, {}, owner_);
    }

  public:
    // The first heading or cell text that the view cuts, or empty. A cell counts only when it
    // would show whole at its column's given width: then the fit cut it, not the data's length.
    QString cutText() const {
        const QHeaderView* h = horizontalHeader();
        const auto& headings = owner_->model_->headings;
        for (int c = 0; c < static_cast<int>(headings.size()); ++c) {
            // Each heading is measured against the label rect that the style gives for its section
            // at the current size.
            QStyleOptionHeader opt;
            opt.initFrom(h);
            opt.rect = QRect(0, 0, h->sectionSize(c), h->height());
            opt.text = headings[static_cast<std::size_t>(c)];
            const QRect label = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h);
            if (textWidth(h->font(), opt.text) > label.width()) return opt.text;
        }
        // The same margin as cellNeed, taken off both sides of the cell rect.
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        const auto& rows = owner_->model_->rows;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const auto& row = rows[static_cast<std::size_t>(r)];
            for (int c = 0; c < static_cast<int>(row.size()) && c < owner_->colCount(); ++c) {
                const QString& text = row[static_cast<std::size_t>(c)];
                const int room = visualRect(model()->index(r, c)).width() - 2 * margin;
                const int given = owner_->columns_[static_cast<std::size_t>(c)].width;
                // For example, a text needing 130 px in a column given 120 is skipped, because its
                // own length cuts it. A text needing 90 px, given 100 but shown in 80, is
                // returned.
                if (textWidth(font(), text) > room && owner_->cellNeed(text) <= given) return text;
            }
        }
        return {};
    }

  private:
    Browse* owner_;
};

namespace gui {

// Walks up at most three widgets, w included, and asks the first Browse::View it finds; if none is
// found the result is empty.
QString browseCutText(const QWidget* w) {
    // The view, its header, or the viewport of either.
    for (int up = 0; w && up < 3; ++up, w = w->parentWidget())
        if (auto* view = dynamic_cast<const Browse::View*>(w)) return view->cutText();
    return {};
}

}  // namespace gui

// The model exists from construction, so columns and accessors work before the widget is made.
Browse::Browse(Window* parent, Pos pos, Size size, PresParam pp, bool visible)
    : Window(parent, pos, size, std::move(pp), visible), model_(std::make_unique<Model>()) {
    autoKeyboard = false;
    tabStop = true;
}

// Runs Browse's destroy, which clears the view and scroll bar pointers before Window tears the
// widgets down.
Browse::~Browse() { destroy(); }

// Before create() the column is only stored, and create's configure applies it. Afterwards
// configure applies it at once. The count returned is the new column's 1-based number.
int Browse::addColumn(Column column) {
    columns_.push_back(std::move(column));
    if (widget_) configure();
    return colCount();
}

int Browse::addColumn(const std::string& heading, int width, std::function<Value()> data,
                      std::function<std::string(const Value&)> format) {
    Column c;
    c.heading = heading;
    c.width = width;
    c.data = std::move(data);
    c.format = std::move(format);
    return addColumn(std::move(c));
}

// Builds a frame with the table view and a separate vertical scroll bar to its right. The view's
// own vertical bar stays off, because the model holds only the visible rows and its range would
// say nothing of the table.
QWidget* Browse::makeWidget(QWidget* parentWidget) {
    auto* frame = new QFrame(parentWidget);
    frame->setFrameStyle(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new View(this, frame);
    view_->setModel(model_.get());
    view_->setItemDelegate(new NoFocusDelegate(view_));
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setTabKeyNavigation(false);
    view_->setWordWrap(false);
    view_->setCornerButtonEnabled(false);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setSectionsClickable(false);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setStretchLastSection(false);
    // Fixed sections: widths come only from applyColumnWidths and row heights only from
    // updateCapacity.
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setHorizontalScrollBarPolicy(hScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(view_);
    scroll_ = new QScrollBar(Qt::Vertical, frame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setVisible(vScroll);
    layout->addWidget(scroll_);
    // Slider actions are posted rather than handled here, so movement callbacks run only from
    // handleEvent. A drag posts the slider position, and any other action posts its action code.
    QObject::connect(scroll_, &QScrollBar::actionTriggered, [this](int action) {
        if (action == QAbstractSlider::SliderMove) {
            POSTAPPEVENT(EVT_INVOKE, kSliderTo, scroll_->sliderPosition(), this);
        } else if (action != QAbstractSlider::SliderNoAction) {
            POSTAPPEVENT(EVT_INVOKE, kScroll, action, this);
        }
    });
    frame->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the frame passes to the view, which receives the keys.
    frame->setFocusProxy(view_);
    return frame;
}

// Window::create builds the widget through makeWidget. Columns and colours are applied only when a
// widget resulted, and a second call returns at once.
Window* Browse::create() {
    if (widget_) return this;
    Window::create();
    if (!widget_) return this;
    configure();
    return this;
}

void Browse::destroy() {
    // Cleared first, so every method that tests view_ or scroll_ does nothing after teardown.
    view_ = nullptr;
    scroll_ = nullptr;
    Window::destroy();
}

void Browse::applyGeometry() {
    Window::applyGeometry();
    // Activating the layout and setting its geometry now sizes the view before column widths and
    // capacity are read from it.
    if (widget_ && widget_->layout()) {
        widget_->layout()->activate();
        widget_->layout()->setGeometry(widget_->rect());
    }
    applyColumnWidths();
    updateCapacity();
}

namespace {

// Widens each column from its floor towards its top by a share of `extra`, in proportion to
// what it lacks (extra at most the sum of those). Rounded running sums: the shares add up to
// extra exactly and none passes its column's part, so no column passes its top.
std::vector<int> spreadAboveFloors(const std::vector<int>& tops, const std::vector<int>& floors,
                                   long long extra) {
    // A column's part is what it lacks of its top, and a floor above its top counts 0. When all
    // parts are 0, every share is 0 and the floors come back unchanged.
    auto part = [&](std::size_t i) { return std::max(0LL, 0LL + tops[i] - floors[i]); };
    long long parts = 0;
    for (std::size_t i = 0; i < tops.size(); ++i) parts += part(i);
    std::vector<int> out;
    long long upTo = 0;
    long long given = 0;
    for (std::size_t i = 0; i < tops.size(); ++i) {
        upTo += part(i);
        // For example, tops {100,50,80}, floors {60,50,40} and extra 50 give parts 80. The shares
        // are (2000+40)/80-0 = 25, then 25-25 = 0, then (4000+40)/80-25 = 25, so the result is
        // {85,50,65}, using exactly 50.
        const long long share = parts > 0 ? (upTo * extra + parts / 2) / parts - given : 0;
        out.push_back(floors[i] + static_cast<int>(share));
        given += share;
    }
    return out;
}

// Summed in long long, so many int widths cannot overflow.
long long sum(const std::vector<int>& v) {
    long long s = 0;
    for (int x : v) s += x;
    return s;
}

}  // namespace

std::vector<int> fitColumnWidths(const std::vector<ColumnFit>& columns, int room, bool hScroll,
                                 int minWidth) {
    std::vector<int> widths, wants, headings;
    bool known = false;
    for (const ColumnFit& c : columns) {
        widths.push_back(c.width);
        // A floor never exceeds the given width, so a column given less than minWidth may stay
        // that narrow.
        const int least = std::min(minWidth, c.width);
        headings.push_back(std::max(c.heading, least));
        wants.push_back(std::max({c.heading, c.content, least}));
        known = known || c.heading > 0 || c.content > 0;
    }
    // With hScroll, no room, or unknown needs whose given widths already fit, the given widths
    // stand unchanged.
    if (hScroll || room <= 0 || (!known && sum(widths) <= room)) return widths;
    if (known && sum(wants) <= room) {
        // Everything shows whole; what room is left goes back towards the given widths.
        long long lacking = 0;
        for (std::size_t i = 0; i < widths.size(); ++i)
            lacking += std::max(0, widths[i] - wants[i]);
        // For example, widths {100,80}, wants {60,120} and room 200: the wants sum to 180 and lack
        // 40, so extra is min(20,40). The result is {80,120}, and the second column keeps what it
        // needs beyond its given 80.
        return spreadAboveFloors(widths, wants, std::min(room - sum(wants), lacking));
    }
    if (known && sum(headings) <= room) {
        // The widest contents are cut to one width, as far as the room asks; the narrower
        // ones (dates, numbers, codes) keep all they show.
        auto capped = [&](int cap) {
            std::vector<int> out;
            for (std::size_t i = 0; i < wants.size(); ++i)
                out.push_back(std::max(headings[i], std::min(wants[i], cap)));
            return out;
        };
        // Binary search for the largest cap whose capped sum fits. mid rounds up, so lo = mid
        // always narrows the range.
        int lo = 0;
        int hi = *std::max_element(wants.begin(), wants.end());
        while (lo < hi) {
            const int mid = lo + (hi - lo + 1) / 2;
            if (sum(capped(mid)) <= room)
                lo = mid;
            else
                hi = mid - 1;
        }
        // For example, wants {60,300,200}, headings {40,50,50} and room 300: cap 120 gives
        // {60,120,120} = 300, while cap 121 gives 302, so 120 is kept.
        const std::vector<int> floors = capped(lo);
        // Room left below the next cap up, less than one pixel per capped column, goes towards the
        // wants.
        return spreadAboveFloors(wants, floors, room - sum(floors));
    }
    // Even the headings do not fit, so the given widths are scaled to the room from zero floors.
    // For example, {100,300} in 200 gives {50,150}.
    std::vector<int> out = spreadAboveFloors(widths, std::vector<int>(widths.size(), 0), room);
    for (int& w : out) w = std::max(minWidth, w);
    return out;
}

int Browse::headingNeed(int col) const {
    // The header draws its label inside a margin on both sides.
    const QHeaderView* h = view_->horizontalHeader();
    // col is 0-based and below colCount. view_ must exist, which applyColumnWidths checks before
    // calling.
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const auto& heading = columns_[static_cast<std::size_t>(col)].heading;
    return textWidth(h->font(), QString::fromStdString(heading)) + 2 * margin;
}

int Browse::cellNeed(const QString& text) const {
    // The item view draws a cell's text inside a margin on both sides, left of the grid line.
    const int margin =
        view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
    // For example, with a style margin of 2 (3 per side) and the grid shown, a 50 px text needs
    // 50+6+1 = 57.
    return textWidth(view_->font(), text) + 2 * margin + (view_->showGrid() ? 1 : 0);
}

void Browse::noteContentNeeds() {
    // resize keeps the needs already noted and starts new columns at 0.
    contentNeed_.resize(columns_.size(), 0);
    bool grew = false;
    for (const auto& row : model_->rows) {
        for (std::size_t c = 0; c < row.size() && c < columns_.size(); ++c) {
            const int need = cellNeed(row[c]);
            if (need > contentNeed_[c]) {
                contentNeed_[c] = need;
                grew = true;
            }
        }
    }
    // Refits only when a column grew, so rereading the same rows leaves the widths alone.
    if (grew) applyColumnWidths();
}

void Browse::applyColumnWidths() {
    if (!view_) return;
    contentNeed_.resize(columns_.size(), 0);
    std::vector<ColumnFit> fits;
    for (int i = 0; i < colCount(); ++i) {
        const auto c = static_cast<std::size_t>(i);
        fits.push_back({columns_[c].width, headingNeed(i), contentNeed_[c]});
    }
    // The room is the view's width inside its frame. The vertical scroll bar is a sibling widget
    // in the layout and takes none of it.
    const int room = view_->width() - 2 * view_->frameWidth();
    const std::vector<int> shown = fitColumnWidths(fits, room, hScroll);
    for (int i = 0; i < colCount(); ++i) view_->setColumnWidth(i, shown[static_cast<size_t>(i)]);
}

void Browse::applyPresParam() {
    Window::applyPresParam();
    // The header and the cells get the same font, so headingNeed and cellNeed measure in the fonts
    // that are shown.
    if (view_ && !pp_.font.empty()) {
        view_->setFont(compoundFont(pp_.font));
        view_->horizontalHeader()->setFont(compoundFont(pp_.font));
    }
}

void Browse::configure() {
    if (!view_) return;
    // The headings and alignments are rebuilt from columns_. The rows read last stay in the model
    // until the next refresh.
    model_->headings.clear();
    model_->align.clear();
    for (const Column& c : columns_) {
        model_->headings.push_back(QString::fromStdString(c.heading));
        model_->align.push_back(c.rightAligned ? Qt::AlignRight : Qt::AlignLeft);
    }
    model_->fg = paletteColor(dataFG);
    model_->bg = paletteColor(dataBG);
    model_->hiFg = paletteColor(hiliteFG);
    model_->hiBg = paletteColor(hiliteBG);
    // The current column becomes 1 once a column exists, because 0 means there is none.
    if (colPos_ == 0 && !columns_.empty()) colPos_ = 1;
    updateCursor();
    // The reset after updateCursor makes the view query everything again, including a changed
    // column count.
    model_->reset();
    applyColumnWidths();
    view_->setHorizontalScrollBarPolicy(hScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll_->setVisible(vScroll);
    updateCapacity();
}

void Browse::setCursorMode(int mode) {
    // The mode is stored even before a view exists. With a view, every row is repainted, since the
    // highlight may move to or from any cell.
    cursorMode_ = mode;
    if (!view_) return;
    updateCursor();
    if (!model_->rows.empty())
        emit model_->dataChanged(
            model_->index(0, 0),
            model_->index(static_cast<int>(model_->rows.size()) - 1, std::max(0, colCount() - 1)));
}

void Browse::updateCursor() {
    const bool shown = cursorMode_ != BROWSE_CURSOR_NONE && !model_->rows.empty();
    model_->cursor = shown ? rowPos_ : -1;
    // In cell mode the highlighted column is colPos_ in 0-based form: for example, colPos_ 3 gives
    // column 2.
    model_->cursorCol = shown && cursorMode_ == BROWSE_CURSOR_CELL ? colPos_ - 1 : -1;
}

void Browse::setColPos(int col) {
    if (columns_.empty()) return;
    // Clamps to 1..colCount, so Left at the first column and Right at the last leave it in place.
    colPos_ = std::clamp(col, 1, colCount());
    if (!view_) return;
    updateCursor();
    // Scrolling to row 0 of the column brings it into view horizontally, whatever rows are shown.
    view_->scrollTo(model_->index(0, colPos_ - 1), QAbstractItemView::EnsureVisible);
    if (!model_->rows.empty())
        emit model_->dataChanged(
            model_->index(0, 0),
            model_->index(static_cast<int>(model_->rows.size()) - 1, colCount() - 1));
    if (stableBlock) stableBlock();
}

Value Browse::getData() const {
    // Reads through the data link at the table's current record, which after a refresh is the
    // cursor row's. With no current column or no link the Value is empty.
    if (colPos_ < 1 || colPos_ > colCount()) return {};
    const Column& c = columns_[static_cast<std::size_t>(colPos_ - 1)];
    return c.data ? c.data() : Value();
}

void Browse::updateCapacity() {
    if (!view_) return;
    const QFontMetrics fm(view_->font());
    // Rows are the font height plus 4. For example, 300 px inside the frame, a 24 px header and 20
    // px rows give capacity (300-24)/20 = 13, and never less than 1.
    const int rowHeight = fm.height() + 4;
    view_->verticalHeader()->setDefaultSectionSize(rowHeight);
    view_->verticalHeader()->setMinimumSectionSize(rowHeight);
    const int header = view_->horizontalHeader()->sizeHint().height();
    const int inner = view_->height() - 2 * view_->frameWidth() - header;
    capacity_ = std::max(1, inner / rowHeight);
}

std::string Browse::cell(const Column& c) const {
    const Value v = c.data ? c.data() : Value();
    // A format callback gets the raw value and its text is taken as UTF-8. Without one, texts are
    // converted from OEM, numbers lose STR's leading blanks, and other kinds give an empty string.
    if (c.format) return c.format(v);
    switch (v.kind()) {
        case Kind::Text:
            return oemToUtf8(v.text());
        case Kind::Number:
            return LTRIM(STR(v.number()));
        case Kind::Date:
            return DTOC(v.date());
        case Kind::Logical:
            return v.logical() ? "T" : "F";
        default:
            return {};
    }
}

std::vector<std::string> Browse::readRow() const {
    std::vector<std::string> row;
    row.reserve(columns_.size());
    for (const Column& c : columns_) row.push_back(cell(c));
    return row;
}

// Without skipBlock nothing moves and 0 is reported, so refreshAll reads the one current row.
std::int64_t Browse::skip(std::int64_t n) { return skipBlock ? skipBlock(n) : 0; }

void Browse::refreshAll() {
    if (!view_) return;
    updateCapacity();
    std::vector<std::vector<std::string>> rows;
    // Empty only when lastPosBlock is set and at or below 0. Without it the table counts as not
    // empty.
    const bool empty = lastPosBlock && lastPosBlock() <= 0;
    if (!empty) {
        // Past the end: show the table from its last record.
        if (phyPosBlock && lastPosBlock && phyPosBlock() > lastPosBlock()) {
            if (goBottomBlock) goBottomBlock();
            rowPos_ = capacity_ - 1;
        }
        rowPos_ = std::clamp(rowPos_, 0, capacity_ - 1);
        // Rows below the cursor that exist, then as many above as keep the window full.
        const std::int64_t below = skip(capacity_ - 1 - rowPos_);
        skip(-below);
        const std::int64_t wantAbove = std::max<std::int64_t>(rowPos_, capacity_ - 1 - below);
        const std::int64_t above = -skip(-wantAbove);
        const std::int64_t total = above + below + 1;
        rows.push_back(readRow());
        for (std::int64_t i = 1; i < total; ++i) {
            if (skip(1) != 1) break;
            rows.push_back(readRow());
        }
        // The loop stands on the last row read. Skipping above-(rows-1) returns to the cursor
        // record even when a skip fell short and fewer rows were read: 7-10+1 = -2 in the example.
        skip(above - static_cast<std::int64_t>(rows.size()) + 1);
        rowPos_ = static_cast<int>(above);
    } else {
        rowPos_ = 0;
    }
    // The rows are replaced between beginReset and endReset, so the view never paints a
    // half-filled model.
    model_->beginReset();
    model_->rows.clear();
    for (auto& r : rows) {
        std::vector<QString> q;
        q.reserve(r.size());
        for (auto& s : r) q.push_back(QString::fromStdString(s));
        model_->rows.push_back(std::move(q));
    }
    model_->endReset();
    // Content needs may refit the widths first. Then the cursor, the scroll bar and stableBlock
    // follow the new rows.
    noteContentNeeds();
    updateCursor();
    updateScrollBar();
    if (stableBlock) stableBlock();
}

void Browse::refreshCurrent() {
    if (!view_ || model_->rows.empty()) return;
    // A table that has become empty falls back to a full refresh, so its rows disappear.
    if (lastPosBlock && lastPosBlock() <= 0) {
        refreshAll();
        return;
    }
    const auto r = static_cast<std::size_t>(rowPos_);
    if (r >= model_->rows.size()) return;
    std::vector<QString> q;
    for (auto& s : readRow()) q.push_back(QString::fromStdString(s));
    model_->rows[r] = std::move(q);
    noteContentNeeds();
    emit model_->dataChanged(model_->index(rowPos_, 0),
                             model_->index(rowPos_, std::max(0, colCount() - 1)));
}

void Browse::updateScrollBar() {
    if (!scroll_) return;
    const int first = firstPosBlock ? static_cast<int>(firstPosBlock()) : 1;
    const int last = lastPosBlock ? static_cast<int>(lastPosBlock()) : 1;
    // Positions are truncated to int, and without callbacks the range is 1..1. max keeps the range
    // valid when last is below first: an empty table's 1..0 becomes 1..1.
    scroll_->setRange(first, std::max(first, last));
    scroll_->setPageStep(std::max(1, capacity_));
    // setValue does not fire actionTriggered, so no scroll event is posted back.
    if (posBlock) scroll_->setValue(static_cast<int>(posBlock()));
}

void Browse::down() {
    // The cursor row moves only when the table did. At the last visible row it stays, and
    // refreshAll shows the window one record further down.
    if (skip(1) == 1) rowPos_ = std::min(rowPos_ + 1, capacity_ - 1);
    refreshAll();
}

void Browse::up() {
    if (skip(-1) == -1) rowPos_ = std::max(rowPos_ - 1, 0);
    refreshAll();
}

void Browse::pageDown() {
    // A full move keeps the cursor row and shows the next page. A short move means the end was
    // reached, so the cursor goes to the last row and refreshAll fills the window upwards from the
    // last record.
    if (skip(capacity_) < capacity_) rowPos_ = capacity_ - 1;
    refreshAll();
}

void Browse::pageUp() {
    // The same as pageDown mirrored: a short move puts the cursor on the first row, which stands
    // on the first record.
    if (skip(-capacity_) > -capacity_) rowPos_ = 0;
    refreshAll();
}

void Browse::goTop() {
    if (goTopBlock) goTopBlock();
    rowPos_ = 0;
    refreshAll();
}

void Browse::goBottom() {
    if (goBottomBlock) goBottomBlock();
    rowPos_ = capacity_ - 1;
    refreshAll();
}

void Browse::panLeft() {
    if (!view_) return;
    QScrollBar* h = view_->horizontalScrollBar();
    const int col = view_->columnAt(0);
    // columnViewportPosition is relative to the current scroll, hence value() is added. Scrolling
    // goes to the start of the column left of the leftmost visible one, or to 0 when there is
    // none.
    h->setValue(col > 0 ? view_->columnViewportPosition(col - 1) + h->value() : 0);
}

void Browse::panRight() {
    if (!view_) return;
    QScrollBar* h = view_->horizontalScrollBar();
    const int col = view_->columnAt(0);
    // Does nothing at the last column. Otherwise the next column's start is brought to the left
    // edge, held to the scroll maximum.
    if (col >= 0 && col + 1 < colCount())
        h->setValue(std::min(h->maximum(), view_->columnViewportPosition(col + 1) + h->value()));
}

void Browse::moveToRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    // The table is skipped by the clicked row's distance from the cursor, and the cursor follows
    // only what really moved: cursor 2 with a click on row 5 skips 3.
    const std::int64_t moved = skip(row - rowPos_);
    rowPos_ += static_cast<int>(moved);
    refreshAll();
}

void Browse::clickCell(int row, int col) {
    // Only cell mode takes the column from the click. The repaint comes from moveToRow's refresh.
    if (cursorMode_ == BROWSE_CURSOR_CELL && col >= 0 && col < colCount()) colPos_ = col + 1;
    moveToRow(row);
}

void Browse::scrollAction(int action, int value) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            down();
            break;
        case QAbstractSlider::SliderSingleStepSub:
            up();
            break;
        case QAbstractSlider::SliderPageStepAdd:
            pageDown();
            break;
        case QAbstractSlider::SliderPageStepSub:
            pageUp();
            break;
        case QAbstractSlider::SliderToMinimum:
            goTop();
            break;
        case QAbstractSlider::SliderToMaximum:
            goBottom();
            break;
        case QAbstractSlider::SliderMove:
            if (posBlock) {
                // A drag skips by the difference between the slider value and the table's logical
                // position, for example 20 for slider 120 at 100. Without posBlock a drag does
                // nothing.
                skip(value - static_cast<std::int64_t>(posBlock()));
                refreshAll();
            }
            break;
        default:
            break;
    }
}

int Browse::rowCount() const { return static_cast<int>(model_->rows.size()); }

std::string Browse::cellText(int row, int col) const {
    // Row and column are 1-based. Out of range, or past the end of a shorter row, gives empty.
    if (row < 1 || row > rowCount() || col < 1 || col > colCount()) return {};
    const auto& r = model_->rows[static_cast<std::size_t>(row - 1)];
    return static_cast<std::size_t>(col) <= r.size()
               ? r[static_cast<std::size_t>(col - 1)].toStdString()
               : std::string();
}

void Browse::keyboard(int nKey) {
    Window::keyboard(nKey);
    // Checked after the keyboard callback, so a callback that destroyed the browse leaves its
    // members untouched.
    if (!Window::alive(this) || !view_) return;
    switch (nKey) {
        case KEY_DOWN:
            down();
            break;
        case KEY_UP:
            up();
            break;
        case KEY_PGDN:
            pageDown();
            break;
        case KEY_PGUP:
            pageUp();
            break;
        // Ctrl keys are matched as the key value plus KEY_CTRL_FLAG.
        case KEY_PGUP + KEY_CTRL_FLAG:
        case KEY_HOME + KEY_CTRL_FLAG:
            goTop();
            break;
        case KEY_PGDN + KEY_CTRL_FLAG:
        case KEY_END + KEY_CTRL_FLAG:
            goBottom();
            break;
        case KEY_LEFT:
            if (cursorMode_ == BROWSE_CURSOR_CELL)
                setColPos(colPos_ - 1);
            else
                panLeft();
            break;
        case KEY_RIGHT:
            if (cursorMode_ == BROWSE_CURSOR_CELL)
                setColPos(colPos_ + 1);
            else
                panRight();
            break;
        case KEY_HOME:
            if (cursorMode_ == BROWSE_CURSOR_CELL)
                setColPos(1);
            else if (view_)
                view_->horizontalScrollBar()->setValue(0);
            break;
        case KEY_END:
            if (cursorMode_ == BROWSE_CURSOR_CELL)
                setColPos(colCount());
            else if (view_)
                view_->horizontalScrollBar()->setValue(view_->horizontalScrollBar()->maximum());
            break;
        default:
            break;
    }
}

void Browse::handleEvent(int nEvent, const Value& mp1, const Value& mp2) {
    // Only EVT_INVOKE belongs to the browse's own view and scroll bar. Everything else goes to
    // Window.
    if (nEvent != EVT_INVOKE) {
        Window::handleEvent(nEvent, mp1, mp2);
        return;
    }
    // A parameter that is not a number counts as 0.
    const int action = mp1.isNumber() ? static_cast<int>(mp1.number()) : 0;
    const int arg = mp2.isNumber() ? static_cast<int>(mp2.number()) : 0;
    switch (action) {
        case kClickRow:
            moveToRow(arg);
            break;
        case kClickCell:
            // For example, 8195 splits into row 2, column 3.
            clickCell(arg / kCellStride, arg % kCellStride);
            break;
        case kDblClick:
            // The press's click was posted first, so the cursor already stands on the clicked row
            // when this event is handled.
            POSTAPPEVENT(EVT_LBUTTON_DBLCLICK, {}, {}, this);
            break;
        case kWheel: {
            const std::int64_t moved = skip(arg);
            // The cursor follows what moved, held inside the window. For example, cursor 1 with -3
            // moved becomes 0, and refreshAll shows the rows above.
            rowPos_ = std::clamp(rowPos_ + static_cast<int>(moved), 0, capacity_ - 1);
            refreshAll();
            break;
        }
        case kScroll:
            scrollAction(arg, 0);
            break;
        case kSliderTo:
            scrollAction(QAbstractSlider::SliderMove, arg);
            break;
        case kResized: {
            const int before = capacity_;
            updateCapacity();
            // Rows are read again only when the number that fits has changed.
            if (capacity_ != before) refreshAll();
            break;
        }
        default:
            break;
    }
}

}  // namespace plat
