/*
 * Supplies value types for drawing geometry whose operations answer new values and share no state.
 * Rect keeps its origin and size as given, so a size may be negative; the min and max accessors
 * put the edges in order for the containment tests and combinations, while emptiness is judged on
 * the raw size. AffineTransform maps points and sizes, and concat chains transforms in the order
 * they apply.
 */
#pragma once
// Points, sizes and rectangles in doubles, in unflipped coordinates (origin bottom left,
// y up) unless a view says it is flipped.

#include <algorithm>
#include <cmath>

namespace gfx {
struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    // The negated comparisons make a NaN size count as empty, as zero and negative ones do:
    // Rect(10, 0, -4, 5) is empty although minX is 6 and maxX is 10.
    bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }

    // Half-open on the far edges, like the mouse-in-rect test of the original.
    bool containsPoint(Point p) const {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // Far edges are inclusive here, unlike in containsPoint, so a rectangle that is not empty
    // contains itself.
    bool containsRect(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() &&
               r.maxY() <= maxY();
    }
    bool intersects(const Rect& r) const { return !intersection(r).isEmpty(); }
    // Empty (all zero) when the rectangles do not overlap.
    Rect intersection(const Rect& r) const {
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        // Touching edges are no overlap: x from 0 to 10 against x from 10 to 15 gives x0 = x1 =
        // 10.
        if (x1 <= x0 || y1 <= y0) return Rect();
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    // An empty rectangle does not contribute.
    Rect unionWith(const Rect& r) const {
        if (isEmpty()) return r;
        if (r.isEmpty()) return *this;
        double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    // Positive amounts shrink, negative ones grow. Nothing is clamped: a width of 10 inset by 6
    // becomes -2, which isEmpty reports.
    Rect insetBy(double dx, double dy) const {
        return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
    }
    Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }
    // Origin and size rounded outwards to whole numbers.
    Rect integral() const {
        if (isEmpty()) return Rect();
        // The edges are rounded, not the size: x 0.6 with width 1 spans 0.6 to 1.6 and becomes 0
        // to 2, where rounding the width alone would leave it at 1.
        double x0 = std::floor(minX()), y0 = std::floor(minY());
        return Rect(x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0);
    }
    bool operator==(const Rect&) const = default;
};

// A 2-D affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Counterclockwise with y up: a quarter turn takes (1, 0) to (0, 1).
    static AffineTransform rotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    // This transform applied first, then `next`.
    AffineTransform concat(const AffineTransform& next) const {
        // The order matters: translation(10, 0) then scaling(2, 2) takes x = 1 to 22, the other
        // way round to 12.
        return {a * next.a + b * next.c,
                a * next.b + b * next.d,
                c * next.a + d * next.c,
                c * next.b + d * next.d,
                tx * next.a + ty * next.c + next.tx,
                tx * next.b + ty * next.d + next.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Leaves out tx and ty, since a size has no position; a rotation or flip can make the result
    // negative.
    Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    double determinant() const { return a * d - b * c; }
    bool isInvertible() const { return std::abs(determinant()) > 1e-12; }
    // The identity when not invertible.
    AffineTransform inverted() const {
        double det = determinant();
        // The same limit as isInvertible. The identity returned here looks like a real inverse, so
        // a caller that must tell them apart asks isInvertible first.
        if (std::abs(det) <= 1e-12) return {};
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    bool operator==(const AffineTransform&) const = default;
};
}  // namespace gfx
