/*
 * Turns a slider's bounds, value, envelope and marks into the rectangles and paths that drawing
 * uses, and turns points back into values. A slider is either a bar, where values run linearly
 * along x, or a dial, where they run along a 300 degree arc. layoutSlider is the main entry: it
 * cleans its input, places the parts and shares outline paths with the previous layout when the
 * geometry is the same. Non-finite or negative sizes become 0 before they are used.
 */
#include "app/uiobjects/slider/SliderControlLayout.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/additions/DrawingAdditions.h"
#include "platform/bufferpool/KXSizingTool.h"

namespace sliderlayout {
namespace {

// The stored constants of the dial (not exact multiples of pi).
constexpr double kRadiansPerUnit = -5.23598775;
// Value 0 lies at 240 degrees, 0.5 at 90 and 1 at -60, which leaves a 60 degree gap centred on
// -90.
constexpr double kRadiansAtZero = 4.1887902;
constexpr double kDegreesPerRadian = 57.29577957855229;
constexpr double kPi = 3.14159265;

double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }

// B with a finite origin and a size of at least 0.
gfx::Rect sane(const gfx::Rect& B) {
    return gfx::Rect(finiteOr0(B.x()), finiteOr0(B.y()), std::max(0.0, finiteOr0(B.width())),
                     std::max(0.0, finiteOr0(B.height())));
}

gfx::Rect centredAt(gfx::Point c, double side) { return gfx::Rect(c.x - side / 2, c.y - side / 2, side, side); }

// For layout a value that is not a number counts as 0, and infinities end at the nearer limit.
double norm(double v) { return clampNorm(v).value_or(0); }

}  // namespace

bool wantsRotary(gfx::Size frame) {
    // Written as a negated comparison so that a NaN height is refused along with zero and negative
    // ones.
    if (!(frame.height > 0) || !std::isfinite(frame.width) || !std::isfinite(frame.height)) return false;
    // Near-square frames become dials: 60 by 50 has a ratio of 1.2 and qualifies, while 100 by 20
    // does not.
    return std::fabs(1 - frame.width / frame.height) < 0.25;
}

gfx::Rect dialRect(const gfx::Rect& B) {
    gfx::Rect b = sane(B);
    // A rectangle that is already square is returned as it is, without rounding its origin.
    if (b.width() == b.height()) return b;
    // The fitted square on whole points; rounding its edges outward would make it a point
    // wider than high when it is centred on a half point.
    const gfx::Rect fit = KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, 1, 1), b, KXSizingMode_Fit);
    const double side = std::floor(fit.width());
    return gfx::Rect(std::floor(fit.x()), std::floor(fit.y()), side, side);
}

double radiansForNormVal(double v) { return v * kRadiansPerUnit + kRadiansAtZero; }
double degreesForNormVal(double v) { return radiansForNormVal(v) * kDegreesPerRadian; }

gfx::Point rotaryPointForNormVal(const gfx::Rect& B, double v, bool innerDiameter) {
    gfx::Rect b = sane(B);
    const double a = radiansForNormVal(finiteOr0(v));
    const double w = b.width(), h = b.height();
    // The inner rim has a quarter of the outer radius. Envelope handles sit on it, while the head
    // and marks sit on the outer one.
    const double rx = innerDiameter ? w / 2 * 0.25 : w / 2;
    const double ry = innerDiameter ? h / 2 * 0.25 : h / 2;
    return {std::cos(a) * rx + w / 2 + b.x(), std::sin(a) * ry + h / 2 + b.y()};
}

double rotaryValForPoint(const gfx::Rect& B, gfx::Point p) {
    gfx::Rect b = sane(B);
    const double dx = finiteOr0(p.x) - (b.x() + b.width() / 2);
    const double dy = finiteOr0(p.y) - (b.y() + b.height() / 2);
    double a = std::atan2(dy, dx);
    // atan2 gives negative angles in this quadrant, but the arc starts there at 240 degrees. A
    // full turn is added so that the start reads as 240 and not -120, which would yield 1.2
    // instead of 0.
    if (dx < 0 && dy < 0) a = (a + kPi) + kPi;
    // Inverts radiansForNormVal: 90 degrees gives 0.8 - 0.3 = 0.5. Points in the gap fall outside
    // 0 to 1 (straight down gives 1.1), and the result is not clamped here.
    return a * -3.0 / 15.70796325 + 0.8;
}

std::optional<double> clampNorm(double v) {
    // NaN has to be caught first, because min and max would pass it through unchanged.
    if (std::isnan(v)) return std::nullopt;
    return std::max(std::min(v, 1.0), 0.0);
}

std::optional<double> barValForX(const gfx::Rect& B, double x) {
    gfx::Rect b = sane(B);
    // Bars narrower than one point give no value, which also rules out a division by zero.
    if (b.width() < 1 || !std::isfinite(x)) return std::nullopt;
    return clampNorm((x - b.x()) / b.width());
}

gfx::Path barOutlineBand(const gfx::Rect& B, double radius) {
    const gfx::Rect b = sane(B);
    auto closed = [](const gfx::Rect& r, double radius) {
        gfx::Path p = radius > 0 ? bezierpaths::roundRectPathInRect(r, radius) : gfx::Path::withRect(r);
        if (radius > 0) p.closePath();
        return p;
    };
    const double r = finiteOr0(radius) > 0 ? finiteOr0(radius) : 0;
    // The two radii differ by the band's one-point thickness, so its middle follows the outline
    // inset by half a point. A radius of 2 gives 2.5 outside and 1.5 inside. Bars up to 2 points
    // wide or high get no inner outline and fill solid.
    gfx::Path band = closed(b, r > 0 ? r + 0.5 : 0);
    if (b.width() > 2 && b.height() > 2) band.append(closed(b.insetBy(1, 1), r > 0.5 ? r - 0.5 : 0));
    return band;
}

Layout layoutSlider(const gfx::Rect& B, bool rotary, double value, double minEnv, double maxEnv,
                    const std::vector<double>& marks, bool invertValVertPos, std::optional<double> radius,
                    const Layout* previous) {
    Layout out;
    out.rotary = rotary;
    out.bg = rotary ? dialRect(B) : sane(B);
    out.radius = radius;
    // Reusing the shared paths saves building them and lets Outline::update stop at its pointer
    // comparison. Value, envelope and marks are not tested because the outlines do not depend on
    // them.
    const bool sameOutlines =
        previous && previous->rotary == rotary && previous->bg == out.bg && previous->radius == radius;
    const gfx::Rect& b = out.bg;
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    value = norm(value);
    minEnv = norm(minEnv);
    maxEnv = norm(maxEnv);

    const double side = std::max(0.0, h - 4);
    out.lockIcon = gfx::Rect(x + w / 2 - side / 2, 2, side, side);
    out.marks.reserve(marks.size());

    if (!rotary) {
        // Parts are centred on their value, so they overhang the bar at its ends: at value 0 the
        // head starts 2.5 points left of it.
        out.head = gfx::Rect(value * w - 2.5 + x, y, 5, h);
        out.leftEnv = gfx::Rect(minEnv * w - 8 + x, y, 16, 8);
        out.rightEnv = gfx::Rect(maxEnv * w - 8 + x, invertValVertPos ? h - 8 : y, 16, 8);
        for (double m : marks) out.marks.push_back(gfx::Rect(norm(m) * w - 3 + x, y + h - 6, 6, 6));
        if (radius && sameOutlines) {
            out.barBand = previous->barBand;
            out.bgPath = previous->bgPath;
        } else if (radius) {
            // The half-point inset keeps a one-point stroke along this path inside the bar.
            // Without a radius a bar gets neither path.
            const gfx::Rect inset(x + 0.5, y + 0.5, std::max(0.0, w - 1), std::max(0.0, h - 1));
            const double r = finiteOr0(*radius);
            out.barBand = std::make_shared<const gfx::Path>(barOutlineBand(out.bg, r));
            if (r > 0) {
                gfx::Path p = bezierpaths::roundRectPathInRect(inset, r);
                p.closePath();
                out.bgPath = std::make_shared<const gfx::Path>(std::move(p));
            } else {
                out.bgPath = std::make_shared<const gfx::Path>(gfx::Path::withRect(inset));
            }
        }
        return out;
    }

    auto P = [&](double v) { return rotaryPointForNormVal(b, v, false); };
    auto Q = [&](double v) { return rotaryPointForNormVal(b, v, true); };
    out.head = centredAt(P(value), 16);
    out.leftEnv = centredAt(Q(minEnv), 16);
    out.rightEnv = centredAt(Q(maxEnv), 16);
    for (double m : marks) out.marks.push_back(centredAt(P(norm(m)), 8));
    if (sameOutlines && previous->bgPath) {
        out.bgPath = previous->bgPath;
        return out;
    }
    const gfx::Point K(x + w / 2, y + h / 2);
    gfx::Path ring;
    ring.moveTo(P(0));
    // The ring runs along the outer rim from 0 to 1, steps inwards, and returns along the inner
    // rim in the opposite direction, so the gap and the hub stay outside the shape.
    ring.arc(K, w / 2, radiansForNormVal(0), radiansForNormVal(1), true);
    ring.lineTo(Q(1));
    ring.arc(K, w / 2 * 0.25, radiansForNormVal(1), radiansForNormVal(0), false);
    ring.closePath();
    out.bgPath = std::make_shared<const gfx::Path>(std::move(ring));
    return out;
}

}  // namespace sliderlayout
