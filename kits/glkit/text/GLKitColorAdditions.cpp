/*
 * Converts grey, RGB and CMYK component lists to device RGB, reads colours from property-list
 * arrays and turns channel values into bytes. getDevRGBComponents is built on deviceRGB and
 * unpacks its result, so both reject the same colours. Failure comes back as nullopt or false, and
 * the output array is then left untouched.
 */
#include "kits/glkit/text/GLKitColorAdditions.h"

#include <algorithm>
#include <cmath>

namespace glkitcolor {

std::optional<gfx::ColorValue> deviceRGB(const KXSpacedColor& color) {
    const std::vector<double>& c = color.components;
    // One NaN or infinite component rejects the whole colour, whatever its space.
    for (double v : c)
        if (!std::isfinite(v)) return std::nullopt;
    auto alpha = [&](size_t index) { return c.size() > index ? c[index] : 1.0; };
    switch (color.space) {
        case KXColorSpace::DeviceGray:
            if (c.size() < 1 || c.size() > 2) return std::nullopt;
            return gfx::ColorValue::deviceRGB(c[0], c[0], c[0], alpha(1));
        case KXColorSpace::DeviceRGB:
            if (c.size() < 3 || c.size() > 4) return std::nullopt;
            return gfx::ColorValue::deviceRGB(c[0], c[1], c[2], alpha(3));
        case KXColorSpace::DeviceCMYK: {
            if (c.size() < 4 || c.size() > 5) return std::nullopt;
            auto ch = [](double v) { return std::clamp(v, 0.0, 1.0); };
            // Black scales what each ink leaves: components 0, 0.5, 1, 0.5 give red 0.5, green
            // 0.25, blue 0.
            const double k = ch(c[3]);
            return gfx::ColorValue::deviceRGB((1 - ch(c[0])) * (1 - k), (1 - ch(c[1])) * (1 - k),
                                              (1 - ch(c[2])) * (1 - k), alpha(4));
        }
    }
    return std::nullopt;
}

bool getDevRGBComponents(const KXSpacedColor& color, double* components) {
    if (!components) return false;
    std::optional<gfx::ColorValue> rgb = deviceRGB(color);
    if (!rgb) return false;
    components[0] = rgb->red;
    components[1] = rgb->green;
    components[2] = rgb->blue;
    components[3] = rgb->alpha;
    return true;
}

std::optional<gfx::ColorValue> devColorFromValArray(const Value& array) {
    if (!array.isArray() || (array.size() != 3 && array.size() != 4)) return std::nullopt;
    const Value::Array& items = array.asArray();
    double c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].isNumber()) c[i] = items[i].toDouble(1.0);
    return gfx::ColorValue::deviceRGB(c[0], c[1], c[2], c[3]);
}

uint8_t channelByte(double value) {
    if (!(value > 0)) return 0;  // also NaN
    if (value >= 1) return 255;
    // The cast truncates, so 0.5 (127.5) becomes 127.
    return uint8_t(value * 255.0);
}

}  // namespace glkitcolor
