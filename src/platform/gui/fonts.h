// fonts: compound font names and palette colours as Qt values.
//
// "9.Arial", "10.Arial Fett", "8.Helv", "12.System", "12.Fixedsys": point size, a point, family.
// Arial and Helv map to Liberation Sans (metric-compatible), Fixedsys and Courier to Liberation
// Mono, Times to Liberation Serif, System to Liberation Sans bold; "Fett" (or "Bold") makes it
// bold. Sizes are points at 96 dpi, so a font has the same pixel size on every screen.
#pragma once

#include <QColor>
#include <QFont>
#include <string>

namespace plat {

QFont compoundFont(const std::string& name);
// The font of a family name with its style words ("Arial Fett"), mapped as above; no size set.
QFont familyFont(const std::string& familyName);
// A palette number as a colour; COLOR_DEFAULT and other unknown numbers give an invalid one.
QColor paletteColor(int color);

}  // namespace plat
