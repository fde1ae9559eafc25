/*
 * Holds FieldRounding's setup and its slow path. The constructor clamps dec to 0..15 and turns the
 * field width into limits on scaled magnitudes; decimalRounding rounds through the runtime's
 * ROUND.
 */
#include "evaluation/zemrules.h"

#include <cmath>
#include <cstdint>

#include "platform/value/runtime.h"

namespace vok::zem {

namespace {

constexpr double kPow10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                             1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

}  // namespace

FieldRounding::FieldRounding(int width, int dec)
    : dec_(dec < 0    ? 0
           : dec > 15 ? 15
                      : dec),
      scale_(kPow10[dec_]) {
    // The stored text: the sign, at least one integer digit, the point and the decimals.
    const int room = width - (dec_ > 0 ? dec_ + 1 : 0);
    // For width 10 and dec 2, room is 7: positive values fit below 1e7 * 100 = 1e9 scaled (up to
    // 9999999.99), and negative values below 1e8 scaled (down to -999999.99).
    const auto limit = [&](int digits) {
        return digits < 1 ? 0.0 : digits > 16 ? 1e300 : kPow10[digits] * scale_;
    };
    limitPositive_ = limit(room);
    limitNegative_ = limit(room - 1);
}

bool FieldRounding::decimalRounding(double x, double& scaled) const {
    if (!std::isfinite(x)) return false;
    scaled = std::nearbyint(std::fabs(plat::ROUND(x, dec_)) * scale_);
    return true;
}

bool storedValue(double x, int width, int dec, double& out) {
    return FieldRounding(width, dec).store(x, out);
}

}  // namespace vok::zem
