#include "platform/gui/fonts.h"

#include <QString>
#include <cmath>

#include "platform/gui/window.h"

namespace plat {

QFont familyFont(const std::string& familyName) {
    // Empty parts are skipped, so repeated spaces vanish. A style word counts wherever it stands:
    // "Arial Fett" leaves rest "Arial" with bold set.
    QStringList words = QString::fromStdString(familyName).split(' ', Qt::SkipEmptyParts);
    bool bold = false;
    bool italic = false;
    QStringList rest;
    for (const QString& w : words) {
        const QString l = w.toLower();
        if (l == "fett" || l == "bold") {
            bold = true;
        } else if (l == "kursiv" || l == "italic") {
            italic = true;
        } else {
            rest << w;
        }
    }
    // Lower-cased only for comparison; an unmapped family keeps its own spelling through rest at
    // the else branch.
    const QString base = rest.join(' ').toLower();
    QString mapped;
    // An empty base comes from an empty name or from style words alone; "Fett" alone gives bold
    // Liberation Sans.
    if (base.isEmpty() || base == "arial" || base == "helv" || base == "helvetica" ||
        base == "ms sans serif" || base == "tahoma" || base == "verdana") {
        mapped = "Liberation Sans";
    } else if (base == "system") {
        mapped = "Liberation Sans";
        // System is bold whatever style words came with it.
        bold = true;
    } else if (base == "fixedsys" || base == "courier" || base == "courier new" ||
               base == "terminal") {
        mapped = "Liberation Mono";
    } else if (base == "times" || base == "times new roman" || base == "tms rmn") {
        mapped = "Liberation Serif";
    } else {
        mapped = rest.join(' ');
    }
    QFont f(mapped);
    f.setBold(bold);
    f.setItalic(italic);
    // The style hint lets Qt's font matching fall back to a fixed-pitch font when the family is
    // missing.
    if (mapped == "Liberation Mono") f.setStyleHint(QFont::Monospace);
    return f;
}

QFont compoundFont(const std::string& name) {
    const QString s = QString::fromStdString(name).trimmed();
    // Without a dot, or with a dot in front, the whole string is the family at 8 points.
    const int dot = s.indexOf('.');
    double points = 8;
    QString family = s;
    if (dot > 0) {
        bool ok = false;
        const double p = s.left(dot).toDouble(&ok);
        // A prefix that is not a positive number keeps 8 points but is still cut from the family:
        // "x.Arial" gives Arial at 8.
        if (ok && p > 0) points = p;
        family = s.mid(dot + 1).trimmed();
    }
    QFont f = familyFont(family.toStdString());
    // Pixels, not points, so the size ignores the screen's dpi: 9 points give 9*96/72 = 12 px, and
    // 10 points give 13.33, rounded to 13.
    f.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    return f;
}

QColor paletteColor(int color) {
    switch (color) {
        case COLOR_WHITE:
            return QColor(255, 255, 255);
        case COLOR_BLACK:
            return QColor(0, 0, 0);
        case COLOR_BLUE:
            return QColor(0, 0, 255);
        case COLOR_RED:
            return QColor(255, 0, 0);
        case COLOR_PINK:
            return QColor(255, 0, 255);
        case COLOR_GREEN:
            return QColor(0, 255, 0);
        case COLOR_CYAN:
            return QColor(0, 255, 255);
        case COLOR_YELLOW:
            return QColor(255, 255, 0);
        case COLOR_DARKGRAY:
            return QColor(128, 128, 128);
        case COLOR_DARKBLUE:
            return QColor(0, 0, 128);
        case COLOR_DARKRED:
            return QColor(128, 0, 0);
        case COLOR_DARKPINK:
            return QColor(128, 0, 128);
        case COLOR_DARKGREEN:
            return QColor(0, 128, 0);
        case COLOR_DARKCYAN:
            return QColor(0, 128, 128);
        case COLOR_BROWN:
            return QColor(128, 128, 0);
        case COLOR_PALEGRAY:
            return QColor(192, 192, 192);
        default:
            return QColor();
    }
}

}  // namespace plat
