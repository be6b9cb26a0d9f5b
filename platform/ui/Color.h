#pragma once
// Colours as device-RGB doubles (0..1) with alpha. A plain value; "no colour" is
// std::optional<Color>.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/ColorValue.h"

namespace ui {
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static Color deviceRGB(double r, double g, double b, double a = 1.0);
    static Color white(double w, double a = 1.0) { return deviceRGB(w, w, w, a); }
    // Hue, saturation and brightness in 0..1 (hue wraps).
    static Color fromHSB(double hue, double saturation, double brightness, double a = 1.0);
    // 8-bit channels.
    static Color fromRGBA8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // The plain value layers below the window system use, and back; both exact.
    static Color fromColorValue(const gfx::ColorValue& v) { return Color{v.red, v.green, v.blue, v.alpha}; }
    gfx::ColorValue colorValue() const { return gfx::ColorValue{red, green, blue, alpha}; }

    double hue() const;
    double saturation() const;
    double brightness() const;
    void getHSB(double* h, double* s, double* b, double* a = nullptr) const;

    Color withAlpha(double a) const { return Color{red, green, blue, a}; }
    // This colour mixed towards `other` by fraction (0 keeps this, 1 gives other).
    Color blended(double fraction, const Color& other) const;
    // Channels rounded to 8 bits.
    uint32_t rgba8() const;  // 0xRRGGBBAA

    // The plain colours.
    static Color blackColor() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }
    static Color yellowColor() { return {1, 1, 0, 1}; }
    static Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }

    // Colours by name: the plain ones ("black", "white", "red", "green", "blue", "cyan",
    // "yellow", "magenta", "orange", "purple", "brown", "gray", "lightGray", "darkGray",
    // "clear") and the interface ones ("controlColor", "controlBackgroundColor",
    // "controlTextColor", "disabledControlTextColor", "textColor", "textBackgroundColor",
    // "selectedTextBackgroundColor", "selectedControlColor", "windowBackgroundColor",
    // "gridColor", "headerColor", "headerTextColor", "keyboardFocusIndicatorColor",
    // "alternateSelectedControlColor", "secondarySelectedControlColor").
    static std::optional<Color> named(const std::string& name);
    // named() for names known to exist; black for an unknown one.
    static Color system(const std::string& name);

    bool operator==(const Color&) const = default;
};
}  // namespace ui
