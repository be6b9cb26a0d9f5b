/*
 * Converts colours between RGB and hue, saturation and brightness, mixes them and looks them up by
 * name. The single-component getters go through getHSB(), while fromHSB() clamps its input and
 * ends in deviceRGB(), which builds the channels through gfx::ColorValue. Named colours come from
 * one constant table, with system() as the variant that cannot come back empty.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ui {
namespace {
// NaN is tested first because its comparisons are false, so std::clamp would hand it back
// unchanged.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }
}  // namespace

Color Color::deviceRGB(double r, double g, double b, double a) {
    return fromColorValue(gfx::ColorValue::deviceRGB(r, g, b, a));
}

Color Color::fromRGBA8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return fromColorValue(gfx::ColorValue::fromRGBA8(r, g, b, a));
}

Color Color::fromHSB(double hue, double saturation, double brightness, double a) {
    // Subtracting the floor wraps the hue into one turn: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    double h = std::isnan(hue) ? 0.0 : hue - std::floor(hue);
    double s = clamp01(saturation), v = clamp01(brightness);
    if (s <= 0) return deviceRGB(v, v, v, a);
    double sector = h * 6.0;
    // The whole part picks one of six sectors and f is the way through it. Hue 0.25 at full
    // saturation and brightness gives sector 1.5, so i = 1, f = 0.5, q = 0.5 and the result is
    // (0.5, 1, 0). The % 6 brings a hue that rounded up to 1.0 back to sector 0.
    int i = static_cast<int>(std::floor(sector)) % 6;
    double f = sector - std::floor(sector);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return deviceRGB(v, t, p, a);
        case 1: return deviceRGB(q, v, p, a);
        case 2: return deviceRGB(p, v, t, a);
        case 3: return deviceRGB(p, q, v, a);
        case 4: return deviceRGB(t, p, v, a);
        default: return deviceRGB(v, p, q, a);
    }
}

// The largest channel fixes the sector and the difference of the other two the offset in it: (0.5,
// 1, 0) gives -0.5 + 2 = 1.5, and 1.5 / 6 = 0.25. A grey has no spread, so its hue is 0. Null
// outputs are skipped.
void Color::getHSB(double* h, double* s, double* b, double* a) const {
    double mx = std::max({red, green, blue}), mn = std::min({red, green, blue});
    double delta = mx - mn;
    double hue = 0;
    if (delta > 0) {
        if (mx == red)
            hue = std::fmod((green - blue) / delta, 6.0);
        else if (mx == green)
            hue = (blue - red) / delta + 2.0;
        else
            hue = (red - green) / delta + 4.0;
        hue /= 6.0;
        // Red with more blue than green lands below zero: (1, 0, 0.5) gives about -0.083, which
        // wraps to 0.917.
        if (hue < 0) hue += 1.0;
    }
    if (h) *h = hue;
    // Black has a maximum of 0, so the test avoids dividing by zero.
    if (s) *s = mx > 0 ? delta / mx : 0.0;
    if (b) *b = mx;
    if (a) *a = alpha;
}

double Color::hue() const {
    double h;
    getHSB(&h, nullptr, nullptr);
    return h;
}

double Color::saturation() const {
    double s;
    getHSB(nullptr, &s, nullptr);
    return s;
}

double Color::brightness() const {
    double b;
    getHSB(nullptr, nullptr, &b);
    return b;
}

Color Color::blended(double fraction, const Color& other) const {
    // Out-of-range fractions stop at the ends: 1.5 gives `other`, and NaN keeps this colour.
    double m = clamp01(fraction);
    return Color{red * (1 - m) + other.red * m, green * (1 - m) + other.green * m, blue * (1 - m) + other.blue * m,
                 alpha * (1 - m) + other.alpha * m};
}

uint32_t Color::rgba8() const { return colorValue().rgba8(); }

std::optional<Color> Color::named(const std::string& name) {
    // Built on the first lookup and shared by later ones; the match is exact, including case.
    static const std::map<std::string, Color> table = {
        {"black", {0, 0, 0, 1}},
        {"white", {1, 1, 1, 1}},
        {"clear", {0, 0, 0, 0}},
        {"red", {1, 0, 0, 1}},
        {"green", {0, 1, 0, 1}},
        {"blue", {0, 0, 1, 1}},
        {"cyan", {0, 1, 1, 1}},
        {"yellow", {1, 1, 0, 1}},
        {"magenta", {1, 0, 1, 1}},
        {"orange", {1, 0.5, 0, 1}},
        {"purple", {0.5, 0, 0.5, 1}},
        {"brown", {0.6, 0.4, 0.2, 1}},
        {"gray", {0.5, 0.5, 0.5, 1}},
        {"lightGray", {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}},
        {"darkGray", {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}},
        {"controlColor", {0.93, 0.93, 0.93, 1}},
        {"controlBackgroundColor", {1, 1, 1, 1}},
        {"controlTextColor", {0, 0, 0, 1}},
        {"disabledControlTextColor", {0, 0, 0, 0.25}},
        {"textColor", {0, 0, 0, 1}},
        {"textBackgroundColor", {1, 1, 1, 1}},
        {"selectedTextBackgroundColor", {0.7, 0.84, 1, 1}},
        {"selectedControlColor", {0.7, 0.84, 1, 1}},
        {"windowBackgroundColor", {0.93, 0.93, 0.93, 1}},
        {"gridColor", {0.8, 0.8, 0.8, 1}},
        {"headerColor", {1, 1, 1, 1}},
        {"headerTextColor", {0, 0, 0, 0.85}},
        {"keyboardFocusIndicatorColor", {0.23, 0.6, 0.99, 1}},
        {"alternateSelectedControlColor", {0.0, 0.39, 0.88, 1}},
        {"secondarySelectedControlColor", {0.86, 0.86, 0.86, 1}},
    };
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

Color Color::system(const std::string& name) { return named(name).value_or(blackColor()); }
}  // namespace ui
