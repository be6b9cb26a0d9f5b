/*
 * Clamps colour channels to 0..1 and converts them to and from 8-bit values, packed with red in
 * the top byte.
 */
#include "platform/foundation/ColorValue.h"

#include <algorithm>
#include <cmath>

namespace gfx {
namespace {
// NaN is tested first because std::clamp would hand it back unchanged.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }
// 0.5 gives 127.5, which rounds to 128.
uint32_t to8(double v) { return static_cast<uint32_t>(std::lround(clamp01(v) * 255.0)); }
}  // namespace

ColorValue ColorValue::deviceRGB(double r, double g, double b, double a) {
    return ColorValue{clamp01(r), clamp01(g), clamp01(b), clamp01(a)};
}

ColorValue ColorValue::fromRGBA8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return ColorValue{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}

uint32_t ColorValue::rgba8() const { return (to8(red) << 24) | (to8(green) << 16) | (to8(blue) << 8) | to8(alpha); }
}  // namespace gfx
