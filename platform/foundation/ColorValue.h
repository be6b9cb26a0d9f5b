#pragma once
// A colour as device-RGB channels and alpha (0..1) in doubles: the plain colour that layers
// below the window system take and give back. ui::Color converts to and from it exactly.

#include <cstdint>

namespace gfx {
struct ColorValue {
    double red = 0, green = 0, blue = 0, alpha = 1;

    // Channels clamped to 0..1; NaN counts as 0.
    static ColorValue deviceRGB(double r, double g, double b, double a = 1.0);
    static ColorValue fromRGBA8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // Channels clamped and rounded to 8 bits.
    uint32_t rgba8() const;  // 0xRRGGBBAA

    bool operator==(const ColorValue&) const = default;
};
}  // namespace gfx
