/*
 * Holds images in one static map by number; registering a number again replaces its image, and an
 * unknown number gives a null QImage.
 */
#include "platform/gui/resources.h"

#include <map>

namespace plat {
namespace {
std::map<int, QImage>& registry() {
    static std::map<int, QImage> r;
    return r;
}
}  // namespace

void registerResource(int id, const QImage& image) { registry()[id] = image; }

QImage resourceImage(int id) {
    auto it = registry().find(id);
    return it == registry().end() ? QImage() : it->second;
}

}  // namespace plat
