/*
 * Draws printer documents through Qt. Each GRA function and Bitmap::draw asks PresSpace::page for
 * the painter, which opens the device's PDF at the first ink and puts out any pending page break.
 * at() then maps the caller's bottom-up 0.1 mm positions to Qt's top-down device units. The font
 * is kept as a Font and turned into a QFont at every page() or measure, and text is measured on a
 * separate PDF device that is never painted on.
 */
#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPen>
#include <cmath>

#include "platform/codepage/codepage.h"
#include "platform/gui/fonts.h"
#include "platform/print/document.h"

namespace plat::print {

namespace detail {

QFont qtFont(const Font& font) {
    QFont f = familyFont(font.familyName);
    if (font.bold) f.setBold(true);
    if (font.italic) f.setItalic(true);
    // A size of zero or less falls back to 10 points, so a Font with a bad size still draws.
    f.setPointSizeF(font.nominalPointSize > 0 ? font.nominalPointSize : 10);
    // Measured widths must be the drawn ones: no hinting to whole device units.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QPageSize pageSizeOf(Size size) {
    // Tenths of a millimetre become millimetres, e.g. {2100, 2970} gives 210 x 297 mm; ExactMatch
    // keeps the size as given instead of snapping it to a nearby named paper.
    return QPageSize(QSizeF(size.w / 10.0, size.h / 10.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

}  // namespace detail

namespace {

QString fromAnsi(std::string_view ansi) {
    QString s;
    s.reserve(static_cast<qsizetype>(ansi.size()));
    // Each byte becomes exactly one UTF-16 unit through the ANSI table, so the result has as many
    // characters as the input has bytes.
    for (const char c : ansi)
        s.append(QChar(static_cast<char16_t>(ansiToUnicode(static_cast<unsigned char>(c)))));
    return s;
}

// A device of the documents' resolution that is never painted on: text is measured on it, so a
// measure needs no open document.
QPaintDevice& measuringDevice() {
    // Left to the end of the process on purpose: it must not outlive the application object's
    // font database in a static destructor.
    static QPdfWriter* writer = [] {
        auto* w = new QPdfWriter(new QBuffer());
        w->setResolution(detail::kUnitsPerInch);
        return w;
    }();
    return *writer;
}

// Flips y only: on a page 2970 high, the caller's y 2800 near the top becomes Qt's 170 from the
// top edge; both count in 0.1 mm at this resolution.
QPointF at(const PresSpace& ps, Pos p) { return QPointF(p.x, ps.pageSize().h - p.y); }

}  // namespace

Font Font::fromCompoundName(std::string_view name) {
    Font f;
    std::string s(name);
    // Leading blanks go first; a non-empty part before the first dot is read as the size when it
    // is a positive number, but is dropped either way: "  8.Arial " gives 8 points and "Arial",
    // "x.Arial" keeps 10 points, and a name without a dot keeps the default size.
    const auto first = s.find_first_not_of(' ');
    s = first == std::string::npos ? std::string() : s.substr(first);
    const auto dot = s.find('.');
    if (dot != std::string::npos && dot > 0) {
        char* end = nullptr;
        const std::string size = s.substr(0, dot);
        const double points = std::strtod(size.c_str(), &end);
        if (end && *end == '\0' && points > 0) f.nominalPointSize = points;
        s = s.substr(dot + 1);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    const auto lead = s.find_first_not_of(' ');
    if (lead != std::string::npos) f.familyName = s.substr(lead);
    return f;
}

PresSpace::PresSpace(Printer& device, Size pageSize) : device_(&device), size_(pageSize) {
    // The device knows only the latest presentation space made on it; the destructor unlinks only
    // while the device still points here.
    device.ps_ = this;
}

PresSpace::~PresSpace() {
    if (device_->ps_ == this) device_->ps_ = nullptr;
}

QPainter& PresSpace::page(const char* op) {
    Printer& dev = *device_;
    if (!dev.doc_) detail::fail("Es ist kein Druckdokument begonnen", op, dev.devName());
    Printer::Doc& doc = *dev.doc_;
    if (!doc.writer) {
        // The PDF is opened only at the first ink, so a document with nothing drawn creates no
        // writer; zero margins put the device origin at the paper's corner.
        doc.writer = std::make_unique<QPdfWriter>(QString::fromStdString(doc.file.string()));
        doc.writer->setResolution(detail::kUnitsPerInch);
        doc.writer->setPageSize(detail::pageSizeOf(size_));
        doc.writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        doc.writer->setTitle(QString::fromStdString(doc.title));
        doc.writer->setCreator(QStringLiteral("VOK2ZEM"));
        if (!doc.painter.begin(doc.writer.get())) {
            // Dropping the writer lets the next drawing call try to open the file again.
            doc.writer.reset();
            detail::fail("Die Druckdatei kann nicht geschrieben werden", op, doc.file.string());
        }
        doc.breakPending = false;
    } else if (doc.breakPending) {
        doc.writer->newPage();
        doc.breakPending = false;
    }
    doc.anyInk = true;
    // Font, a one-unit (0.1 mm) black pen and no brush are set on every call, so a GRASETFONT made
    // since the last call takes effect.
    doc.painter.setFont(detail::qtFont(font_));
    QPen pen(Qt::black);
    pen.setWidthF(1.0);
    doc.painter.setPen(pen);
    doc.painter.setBrush(Qt::NoBrush);
    return doc.painter;
}

void GRASETFONT(PresSpace& ps, const Font& font) { ps.font_ = font; }

void GRASTRINGAT(PresSpace& ps, Pos pos, std::string_view ansiText) {
    if (ansiText.empty()) return;
    QPainter& p = ps.page("GRASTRINGAT");
    p.drawText(at(ps, pos), fromAnsi(ansiText));
}

void GRALINE(PresSpace& ps, Pos from, Pos to) {
    QPainter& p = ps.page("GRALINE");
    p.drawLine(at(ps, from), at(ps, to));
}

void GRABOX(PresSpace& ps, Pos from, Pos to, int fill) {
    QPainter& p = ps.page("GRABOX");
    const QRectF r = QRectF(at(ps, from), at(ps, to)).normalized();
    if (fill & GRA_FILL) p.fillRect(r, Qt::black);
    // A fill of 0 still draws the outline: GRA_FILL alone fills only, GRA_OUTLINE outlines only,
    // GRA_OUTLINEFILL does both.
    if (fill & GRA_OUTLINE || !(fill & GRA_FILL)) p.drawRect(r);
}

std::array<Pos, 5> GRAQUERYTEXTBOX(PresSpace& ps, std::string_view ansiText) {
    const QFontMetricsF fm(detail::qtFont(ps.font_), &measuringDevice());
    // Rounded to whole units, e.g. an advance of 123.6 gives 124; the descent points get a
    // negative y below the base line.
    const int w = static_cast<int>(std::lround(fm.horizontalAdvance(fromAnsi(ansiText))));
    const int asc = static_cast<int>(std::lround(fm.ascent()));
    const int desc = static_cast<int>(std::lround(fm.descent()));
    return {Pos{0, asc}, Pos{0, -desc}, Pos{w, asc}, Pos{w, -desc}, Pos{w, 0}};
}

struct Bitmap::Image {
    QImage image;
};

bool Bitmap::loadFile(const std::filesystem::path& file) {
    auto img = std::make_shared<Image>();
    // A failed load also empties a bitmap that held a picture before.
    if (!img->image.load(QString::fromStdString(file.string())) || img->image.isNull()) {
        image_.reset();
        return false;
    }
    image_ = std::move(img);
    return true;
}

bool Bitmap::empty() const { return !image_; }

Size Bitmap::size() const {
    if (!image_) return {};
    return {image_->image.width(), image_->image.height()};
}

void Bitmap::draw(PresSpace& ps, Pos from, Pos to) const {
    if (!image_) return;
    QPainter& p = ps.page("GRABITMAP");
    p.drawImage(QRectF(at(ps, from), at(ps, to)).normalized(), image_->image);
}

}  // namespace plat::print
