// resources: icons and bitmaps by resource number.
//
// Stands in for the resources linked into the original executable. The program registers its
// images at start-up; a number without an image gives an empty one (the window then shows no
// icon, the bitmap control nothing).
#pragma once

#include <QImage>

namespace plat {

void registerResource(int id, const QImage& image);
QImage resourceImage(int id);  // null image when not registered

}  // namespace plat
