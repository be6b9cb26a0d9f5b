/*
 * Converts colour triples between HSV and RGB and mixes two colours. The float and double entry
 * points share one template each, which reads all three components before writing any, so the
 * result can replace the input. A null pointer is ignored.
 */
#include "app/foundation/additions/ColorAdditions.h"

#include <algorithm>
#include <cmath>

namespace colors {
namespace {

template <class T>
void hsvToRGB(T* c) {
    if (!c) return;
    const T h = c[0], s = c[1], v = c[2];
    // Without saturation the colour is a grey, and the hue plays no part.
    if (s == 0) {
        c[0] = c[1] = c[2] = v;
        return;
    }
    T h6 = h * 6;
    // Hue 1 must wrap to sector 0; otherwise it would reach the last branch with f = 0 and turn
    // pure red into magenta.
    if (h6 == 6) h6 = 0;
    const T i = std::trunc(h6);  // compared as a number, so no cast of odd hues
    // The whole part picks one of six hue sectors and f is the position within it. Hue 0.5 at full
    // saturation and value gives i = 3 and f = 0, hence 0, 1, 1.
    const T f = h6 - i;
    const T p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    T r, g, b;
    if (i == 0)
        r = v, g = t, b = p;
    else if (i == 1)
        r = q, g = v, b = p;
    else if (i == 2)
        r = p, g = v, b = t;
    else if (i == 3)
        r = p, g = q, b = v;
    else if (i == 4)
        r = t, g = p, b = v;
    else
        r = v, g = p, b = q;
    c[0] = r, c[1] = g, c[2] = b;
}

template <class T>
void rgbToHSV(T* c) {
    if (!c) return;
    const T r = c[0], g = c[1], b = c[2];
    const T v = std::max({r, g, b});
    T h = 0, s = 0;
    // Black would divide by zero here, and greys would below, so they keep hue 0; black keeps
    // saturation 0 too.
    if (v != 0) {
        const T m = std::min({r, g, b});
        const T d = v - m;
        s = d / v;
        if (d != 0) {
            T sixths;
            if (r == v)
                sixths = (g - b) / d;
            else if (g == v)
                sixths = (b - r) / d + 2;
            else
                sixths = (r - g) / d + 4;
            T degrees = sixths * 60;
            // Reds leaning to blue come out negative: 1, 0, 0.5 gives -30 degrees, which becomes
            // 330 and a hue of about 0.917.
            if (degrees < 0) degrees += 360;
            h = degrees / 360;
        }
    }
    c[0] = h, c[1] = s, c[2] = v;
}

}  // namespace

void convertHSVtoRGBDouble(double* triple) { hsvToRGB(triple); }
void convertHSVtoRGBFloat(float* triple) { hsvToRGB(triple); }
void convertRGBtoHSVDouble(double* triple) { rgbToHSV(triple); }
void convertRGBtoHSVFloat(float* triple) { rgbToHSV(triple); }

std::optional<ui::Color> createDeviceColor(const std::optional<ui::Color>& color) { return color; }

ui::Color CGColorRef(const std::optional<ui::Color>& color) { return color.value_or(ui::Color{0, 0, 0, 0}); }

std::optional<ui::Color> interpolatedColorFrom(const std::optional<ui::Color>& from, const std::optional<ui::Color>& to,
                                               double mixPoint) {
    float t = static_cast<float>(mixPoint);
    // Written as a negation because comparisons with NaN are false, so NaN ends up as 0 as well.
    if (!(t > 0)) t = 0;
    if (mixPoint >= 1) t = 1;
    if (!from || !to) return std::nullopt;
    auto mix = [t](double a, double b) {
        return static_cast<double>(static_cast<float>(float(a) * (1 - t) + float(b) * t));
    };
    return ui::Color{mix(from->red, to->red), mix(from->green, to->green), mix(from->blue, to->blue),
                     mix(from->alpha, to->alpha)};
}

}  // namespace colors
