// The text fit of captions (see controls.h).
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <algorithm>

#include "platform/gui/controls.h"
#include "platform/gui/internal.h"

namespace plat {
namespace {

// A caption as it is drawn: "&x" marks a mnemonic, "&&" is an ampersand.
QString shownText(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The ampersand is dropped and the character it marks is kept, so "&&" yields "&" and
        // "&Ja" yields "Ja". A lone trailing "&" stays.
        if (s[i] == '&' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return out;
}

int widest(const QFontMetrics& fm, const QString& text) {
    int w = 0;
    // The result is the width of the longest line, since each '\n' starts a new one.
    for (const QString& line : text.split('\n')) w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

bool labelFits(const QLabel* l) {
    const QString text = l->text();
    // A label that shows a pixmap or no text always counts as fitting.
    if (text.isEmpty() || !l->pixmap().isNull()) return true;
    const QRect cr = l->contentsRect();
    const QFontMetrics fm(l->font());
    if (!l->wordWrap()) return widest(fm, text) <= cr.width();
    // With word wrap, the text is wrapped into the contents rect and must fit both its width and
    // its height.
    const QRect need = fm.boundingRect(cr, Qt::TextWordWrap | l->alignment(), text);
    return need.width() <= cr.width() && need.height() <= cr.height();
}

bool buttonFits(const QPushButton* b) {
    const QString text = shownText(b->text());
    if (text.isEmpty()) return true;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    // The style's contents rect leaves out the button's frame and margins.
    const QRect cr = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    return widest(QFontMetrics(b->font()), text) <= cr.width();
}

bool checkBoxFits(const QCheckBox* c) {
    const QString text = shownText(c->text());
    if (text.isEmpty()) return true;
    QStyleOptionButton opt;
    opt.initFrom(c);
    opt.text = c->text();
    const QRect cr = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
    return widest(QFontMetrics(c->font()), text) <= cr.width();
}

bool groupBoxFits(const QGroupBox* g) {
    const QString text = shownText(g->title());
    if (text.isEmpty()) return true;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label =
        g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    const int need = QFontMetrics(g->font()).horizontalAdvance(text);
    // The label must be wide enough and lie wholly inside the box's width.
    return label.width() >= need && label.left() >= 0 && label.right() < g->width();
}

// Where a control's text sits: a box grows away from it.
Qt::Alignment horizontalAlign(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->alignment() & Qt::AlignHorizontal_Mask;
    if (qobject_cast<const QPushButton*>(w)) return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

}  // namespace

// Returns the caption that does not fit, or an empty string when it fits. Widget types not handled
// here go to gui::browseCutText.
QString cutText(const QWidget* w) {
    if (!w) return {};
    if (auto* l = qobject_cast<const QLabel*>(w)) return labelFits(l) ? QString() : l->text();
    if (auto* b = qobject_cast<const QPushButton*>(w)) return buttonFits(b) ? QString() : b->text();
    if (auto* c = qobject_cast<const QCheckBox*>(w)) return checkBoxFits(c) ? QString() : c->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return groupBoxFits(g) ? QString() : g->title();
    return gui::browseCutText(w);
}

bool textFits(const QWidget* w) { return cutText(w).isEmpty(); }

void fitText(QWidget* w, const QFont* own) {
    if (!w) return;
    // Start from the font the program gave; none means the parent's.
    const QWidget* pw0 = w->parentWidget();
    const QFont start = own ? *own : pw0 ? pw0->font() : QApplication::font();
    // When the widget already has the starting font and its text fits, nothing changes.
    if (w->font() == start && textFits(w)) return;
    if (own) {
        w->setFont(*own);
    } else {
        w->setFont(QFont());
    }
    if (textFits(w)) return;
    const QFont base = w->font();
    QFont f = base;
    // First the glyphs are narrowed in steps of 5 from 95 down to kFitMinStretch, at the same
    // size.
    for (int stretch = 95; stretch >= kFitMinStretch; stretch -= 5) {
        f.setStretch(stretch);
        w->setFont(f);
        if (textFits(w)) return;
    }
    // pixelSize() is -1 for a font given in points, so the pixel size is asked of QFontInfo. A 12
    // px font then tries 11, 10 and so on down to kFitMinPixels, keeping the last stretch tried.
    const int px = base.pixelSize() > 0 ? base.pixelSize() : QFontInfo(base).pixelSize();
    for (int p = px - 1; p >= kFitMinPixels; --p) {
        f.setPixelSize(p);
        w->setFont(f);
        if (textFits(w)) return;
    }
    // Still too wide at the smallest legible size: the box grows where its parent has room.
    const QWidget* pw = w->parentWidget();
    // Top-level windows and widgets without a parent do not grow.
    if (!pw || w->isWindow()) return;
    const Qt::Alignment a = horizontalAlign(w);
    QRect r = w->geometry();
    while (!textFits(w)) {
        QRect next = r;
        // Centered text grows one pixel on each side, right-aligned text two pixels to the left,
        // and any other text two pixels to the right.
        if (a & Qt::AlignHCenter) {
            next.adjust(-1, 0, 1, 0);
        } else if (a & Qt::AlignRight) {
            next.adjust(-2, 0, 0, 0);
        } else {
            next.adjust(0, 0, 2, 0);
        }
        // Growing stops as soon as a step would leave the parent, so the text can still be cut
        // there.
        if (next.left() < 0 || next.right() >= pw->width()) return;
        r = next;
        w->setGeometry(r);
    }
}

}  // namespace plat
