/*
 * Draws the program's four icons and its main-window picture with QPainter at run time and hands
 * them to the window layer by number. registerResources asks drawResource for each of the five
 * numbers, and drawResource picks the drawing function. Each icon is painted on a transparent 32 x
 * 32 ARGB canvas and reduced by toIcon16 to the VGA palette plus one transparent entry. The
 * picture is painted in full colour and reduced to an 8-bit indexed image at the end.
 */
#include "resources/images.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "platform/gui/fonts.h"
#include "platform/gui/resources.h"

namespace vok {
namespace {

// The 16 colours of the classic VGA palette.
QList<QRgb> vga16() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

QImage canvas(int w, int h, QColor fill) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

// 16 colours; the transparent corners of an icon stay transparent through the alpha mask.
QImage toIcon16(const QImage& argb) {
    // Threshold dithering maps each pixel to a palette colour without speckled dither patterns.
    QImage out = argb.convertToFormat(QImage::Format_Indexed8, vga16(), Qt::ThresholdDither);
    QList<QRgb> table = out.colorTable();
    // Indexed8 has no alpha channel of its own, so one fully transparent entry is appended after
    // the palette colours: index 16 when the table keeps all 16.
    table.append(qRgba(0, 0, 0, 0));
    out.setColorTable(table);
    const uchar clear = static_cast<uchar>(table.size() - 1);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) < 128) out.setPixel(x, y, clear);
    return out;
}

QImage programIcon() {
    QImage img = canvas(32, 32, Qt::transparent);
    QPainter p(&img);
    // A shopping bag.
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(255, 255, 0));
    // The bag body runs from y 11 to 29. The bars below also end at y 29 (22+7, 17+12, 10+19), so
    // they stand on the bag's bottom edge.
    p.drawRect(3, 11, 20, 18);
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, so 0 to 180 * 16 draws the upper half of the circle:
    // the handle.
    p.drawArc(7, 5, 12, 12, 0, 180 * 16);
    // A rising bar chart in front of it.
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(14, 22, 4, 7);
    p.setBrush(QColor(0, 128, 0));
    p.drawRect(19, 17, 4, 12);
    p.setBrush(QColor(128, 0, 0));
    p.drawRect(24, 10, 4, 19);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawLine(13, 20, 29, 6);
    return toIcon16(img);
}

QImage driveIcon() {
    QImage img = canvas(32, 32, Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(2, 11, 27, 12);
    p.setBrush(QColor(128, 128, 128));
    p.drawRect(2, 20, 27, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 255, 0));
    p.drawRect(23, 15, 3, 2);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(5, 15, 18, 15);
    return toIcon16(img);
}

QImage folderIcon(bool open) {
    QImage img = canvas(32, 32, Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(128, 128, 0));
    QPainterPath back;
    back.moveTo(2, 8);
    back.lineTo(11, 8);
    back.lineTo(13, 11);
    back.lineTo(28, 11);
    back.lineTo(28, 26);
    back.lineTo(2, 26);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(255, 255, 0));
    // Both variants end at y 26, like the back. The open front is a slanted quadrilateral reaching
    // x 31, past the back's right edge at 28.
    if (open) {
        QPolygon front;
        front << QPoint(6, 15) << QPoint(31, 15) << QPoint(27, 26) << QPoint(2, 26);
        p.drawPolygon(front);
    } else {
        p.drawRect(2, 13, 26, 13);
    }
    return toIcon16(img);
}

QImage mainPicture() {
    const int w = 557;
    const int h = 200;
    QImage img = canvas(w, h, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(232, 240, 250));
    sky.setColorAt(1, QColor(255, 255, 255));
    p.fillRect(img.rect(), sky);

    // The shop: a front with a striped awning and a window.
    const QRect shop(24, 52, 170, 128);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(245, 236, 214));
    p.drawRect(shop);
    // Ten stripes of 19 px run from x 16 (8 left of the shop) to 206, so the awning overhangs the
    // front on both sides. Even stripes are red, odd ones white.
    for (int i = 0; i < 10; ++i) {
        p.setBrush(i % 2 ? QColor(255, 255, 255) : QColor(176, 32, 32));
        QPolygon stripe;
        const int x = shop.left() - 8 + i * 19;
        stripe << QPoint(x, 36) << QPoint(x + 19, 36) << QPoint(x + 19, 62) << QPoint(x, 62);
        p.drawPolygon(stripe);
    }
    p.setBrush(QColor(176, 214, 240));
    p.drawRect(40, 80, 80, 56);
    p.drawLine(80, 80, 80, 136);
    p.setBrush(QColor(120, 80, 40));
    p.drawRect(136, 90, 40, 90);
    p.setPen(QColor(40, 40, 40));
    p.setFont(plat::compoundFont("10.Arial Fett"));
    p.drawText(QRect(shop.left(), 18, shop.width(), 16), Qt::AlignCenter, "Fachhandel");

    // The chart: bars per product group with a trend line.
    const QRect chart(232, 30, 300, 150);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawLine(chart.bottomLeft(), chart.bottomRight());
    p.drawLine(chart.bottomLeft(), chart.topLeft());
    const int bars[] = {46, 70, 58, 92, 84, 118, 132};
    const QColor colors[] = {QColor(0, 0, 128),   QColor(0, 128, 0),   QColor(128, 0, 0),
                             QColor(0, 128, 128), QColor(128, 128, 0), QColor(0, 0, 128),
                             QColor(0, 128, 0)};
    QPolygon trend;
    for (int i = 0; i < 7; ++i) {
        // Bars stand 40 px apart, starting 16 px inside the chart. The last one, i = 6, spans x
        // 488 to 512, inside the chart's right edge at 531.
        const int x = chart.left() + 16 + i * 40;
        p.setBrush(colors[i]);
        p.setPen(Qt::NoPen);
        p.drawRect(x, chart.bottom() - bars[i], 24, bars[i]);
        // Each trend point sits above its bar's centre, 8 px higher than the bar's top. Since
        // QRect::bottom() is 179, i = 6 gives (500, 179 - 132 - 8) = (500, 39).
        trend << QPoint(x + 12, chart.bottom() - bars[i] - 8);
    }
    p.setPen(QPen(QColor(220, 0, 0), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(trend);

    p.setPen(QColor(0, 0, 128));
    p.setFont(plat::compoundFont("16.Arial Fett"));
    p.drawText(QRect(chart.left(), 0, chart.width(), 28), Qt::AlignCenter,
               "VOK -> ZEM  Warengruppen");
    p.end();
    return img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

}  // namespace

// Each call draws a new image; an unknown number yields a null QImage.
QImage drawResource(int id) {
    switch (id) {
        case kIconProgram:
            return programIcon();
        case kIconDrive:
            return driveIcon();
        case kIconFolderOpen:
            return folderIcon(true);
        case kIconFolderClosed:
            return folderIcon(false);
        case kPictureMain:
            return mainPicture();
        default:
            return QImage();
    }
}

void registerResources() {
    for (int id : {kIconProgram, kIconDrive, kIconFolderOpen, kIconFolderClosed, kPictureMain})
        plat::registerResource(id, drawResource(id));
}

}  // namespace vok
