/*
 * Builds paths as a list of move, line, curve and close elements and answers geometric questions
 * about them. Shapes, arcs and quadratic curves are all reduced to the basic moves, lines and
 * cubic curves, which keep the current point and subpath start in step with the list so that the
 * next segment knows where it begins. Hit testing works on polygons made by halving the curves,
 * while the bounding box reads the stored points directly.
 */
#include "platform/ui/gfx/Path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gfx {
namespace {
constexpr double kPi = 3.14159265358979323846;
// Bézier handle length for a quarter circle.
constexpr double kKappa = 0.5522847498307936;

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Halves the curve until each piece passes the flatness test and adds only end points, so the
// caller must already have put p0 in out. The depth limit ends the recursion when the tolerance is
// never met.
void flattenCubic(Point p0, Point p1, Point p2, Point p3, double tol, int depth, std::vector<Point>& out) {
    // Flat enough when the control points lie close to the chord.
    double dx = p3.x - p0.x, dy = p3.y - p0.y;
    // Each cross product is a control point's distance from the chord times the chord's length, so
    // comparing squares below needs no root. With a chord of 10, both control points 0.1 away and
    // a tolerance of 0.25, (1 + 1)² = 4 is under 0.0625 * 100 = 6.25: flat.
    double d1 = std::abs((p1.x - p3.x) * dy - (p1.y - p3.y) * dx);
    double d2 = std::abs((p2.x - p3.x) * dy - (p2.y - p3.y) * dx);
    double len2 = dx * dx + dy * dy;
    bool flat = (d1 + d2) * (d1 + d2) <= tol * tol * std::max(len2, 1e-12);
    // When the ends nearly coincide, the cross products shrink to nothing even for a wide loop, so
    // the control points' distances from p0 decide instead.
    if (len2 < 1e-12) flat = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p0.x, p2.y - p0.y) <= tol;
    if (flat || depth >= 16) {
        out.push_back(p3);
        return;
    }
    Point p01 = lerp(p0, p1, 0.5), p12 = lerp(p1, p2, 0.5), p23 = lerp(p2, p3, 0.5);
    Point p012 = lerp(p01, p12, 0.5), p123 = lerp(p12, p23, 0.5), mid = lerp(p012, p123, 0.5);
    flattenCubic(p0, p01, p012, mid, tol, depth + 1, out);
    flattenCubic(mid, p123, p23, p3, tol, depth + 1, out);
}
}  // namespace

Path Path::withRect(const Rect& r) {
    Path p;
    p.rect(r);
    return p;
}

Path Path::withRoundedRect(const Rect& r, double xRadius, double yRadius) {
    Path p;
    p.roundedRect(r, xRadius, yRadius);
    return p;
}

Path Path::withEllipse(const Rect& r) {
    Path p;
    p.ellipse(r);
    return p;
}

void Path::moveTo(Point p) {
    elements_.push_back({ElementType::MoveTo, {p, {}, {}}});
    current_ = subpathStart_ = p;
    hasCurrent_ = true;
}

void Path::lineTo(Point p) {
    if (!hasCurrent_) {
        moveTo(p);
        return;
    }
    elements_.push_back({ElementType::LineTo, {p, {}, {}}});
    current_ = p;
}

void Path::curveTo(Point c1, Point c2, Point end) {
    // Without a current point the curve starts at its own first control point.
    if (!hasCurrent_) moveTo(c1);
    elements_.push_back({ElementType::CurveTo, {c1, c2, end}});
    current_ = end;
}

void Path::quadCurveTo(Point c, Point end) {
    if (!hasCurrent_) moveTo(c);
    Point s = current_;
    // A cubic matches the quadratic when its handles reach two thirds of the way to c: from (0,0)
    // through c (3,3) to (6,0) they are (2,2) and (4,2).
    curveTo({s.x + 2.0 / 3 * (c.x - s.x), s.y + 2.0 / 3 * (c.y - s.y)},
            {end.x + 2.0 / 3 * (c.x - end.x), end.y + 2.0 / 3 * (c.y - end.y)}, end);
}

void Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    // The negated test also turns away a NaN radius.
    if (!(radius >= 0) || !std::isfinite(startAngle) || !std::isfinite(endAngle)) return;
    double sweep = endAngle - startAngle;
    // Counter-clockwise sweeps are positive; a full turn at most.
    if (clockwise) {
        // Whole turns are taken off until the sweep no longer runs forward: from 0 to π/2 it
        // becomes π/2 - 2π = -3π/2.
        if (sweep > 0) sweep -= 2 * kPi * std::ceil(sweep / (2 * kPi));
        sweep = std::max(sweep, -2 * kPi);
    } else {
        if (sweep < 0) sweep += 2 * kPi * std::ceil(-sweep / (2 * kPi));
        sweep = std::min(sweep, 2 * kPi);
    }
    Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    if (hasCurrent_)
        lineTo(start);
    else
        moveTo(start);
    // Pieces span at most about a quarter turn; the 1e-9 keeps rounding from giving a full circle
    // a fifth piece.
    int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
    double step = sweep / segments;
    // Handle length per unit of radius, about 0.5523 for a quarter turn. It is negative for
    // clockwise steps, which points the handles the other way.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a0 = startAngle;
    for (int i = 0; i < segments; ++i) {
        double a1 = a0 + step;
        double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        curveTo({center.x + radius * (c0 - k * s0), center.y + radius * (s0 + k * c0)},
                {center.x + radius * (c1 + k * s1), center.y + radius * (s1 - k * c1)},
                {center.x + radius * c1, center.y + radius * s1});
        a0 = a1;
    }
}

void Path::arcToPoint(Point p1, Point p2, double radius) {
    if (!hasCurrent_) {
        moveTo(p1);
        return;
    }
    Point p0 = current_;
    double v1x = p0.x - p1.x, v1y = p0.y - p1.y, v2x = p2.x - p1.x, v2y = p2.y - p1.y;
    double l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
    double cross = v1x * v2y - v1y * v2x;
    // Coinciding points, a straight line through p1 or a radius that is not positive leave no
    // corner to round.
    if (l1 < 1e-12 || l2 < 1e-12 || std::abs(cross) < 1e-12 || !(radius > 0)) {
        lineTo(p1);
        return;
    }
    v1x /= l1, v1y /= l1, v2x /= l2, v2y /= l2;
    double angle = std::acos(std::clamp(v1x * v2x + v1y * v2y, -1.0, 1.0));
    // Distance from p1 to each tangent point. For a right angle and radius 5 it is 5, and the
    // centre lies 5 / sin(45°), about 7.07, along the bisector.
    double dist = radius / std::tan(angle / 2);
    Point t1{p1.x + v1x * dist, p1.y + v1y * dist}, t2{p1.x + v2x * dist, p1.y + v2y * dist};
    double bx = v1x + v2x, by = v1y + v2y, bl = std::hypot(bx, by);
    double cd = radius / std::sin(angle / 2);
    Point c{p1.x + bx / bl * cd, p1.y + by / bl * cd};
    double a0 = std::atan2(t1.y - c.y, t1.x - c.x), a1 = std::atan2(t2.y - c.y, t2.x - c.x);
    // arc itself draws the line from the current point to t1, and the path ends at t2, not at p2.
    arc(c, radius, a0, a1, cross > 0);
}

void Path::rect(const Rect& r) {
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    closePath();
}

void Path::roundedRect(const Rect& r, double xr, double yr) {
    // Radii stop at half of each side, so neighbouring corners can meet but not overlap.
    xr = std::clamp(xr, 0.0, (r.maxX() - r.minX()) / 2);
    yr = std::clamp(yr, 0.0, (r.maxY() - r.minY()) / 2);
    if (xr <= 0 || yr <= 0) {
        rect(r);
        return;
    }
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    double kx = xr * kKappa, ky = yr * kKappa;
    moveTo({x0 + xr, y0});
    lineTo({x1 - xr, y0});
    curveTo({x1 - xr + kx, y0}, {x1, y0 + yr - ky}, {x1, y0 + yr});
    lineTo({x1, y1 - yr});
    curveTo({x1, y1 - yr + ky}, {x1 - xr + kx, y1}, {x1 - xr, y1});
    lineTo({x0 + xr, y1});
    curveTo({x0 + xr - kx, y1}, {x0, y1 - yr + ky}, {x0, y1 - yr});
    lineTo({x0, y0 + yr});
    curveTo({x0, y0 + yr - ky}, {x0 + xr - kx, y0}, {x0 + xr, y0});
    closePath();
}

void Path::ellipse(const Rect& r) {
    double cx = r.midX(), cy = r.midY(), rx = (r.maxX() - r.minX()) / 2, ry = (r.maxY() - r.minY()) / 2;
    double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closePath();
}

void Path::closePath() {
    if (!hasCurrent_) return;
    elements_.push_back({ElementType::Close, {}});
    // hasCurrent_ stays set, so a lineTo after closing goes on from the subpath's start without a
    // new MoveTo.
    current_ = subpathStart_;
}

void Path::append(const Path& other) {
    for (const Element& e : other.elements_) {
        switch (e.type) {
            case ElementType::MoveTo: moveTo(e.points[0]); break;
            case ElementType::LineTo: lineTo(e.points[0]); break;
            case ElementType::CurveTo: curveTo(e.points[0], e.points[1], e.points[2]); break;
            case ElementType::Close: closePath(); break;
        }
    }
}

void Path::transform(const AffineTransform& t) {
    for (Element& e : elements_)
        for (Point& p : e.points) p = t.apply(p);
    // These must move with the elements, or the next segment or closePath would continue from the
    // old position.
    current_ = t.apply(current_);
    subpathStart_ = t.apply(subpathStart_);
}

// Control points count too, so the box can be larger than the curve: from (0,0) to (10,0) with
// handles at y = 10 the curve peaks at 7.5, but the box is 10 high.
Rect Path::boundingBox() const {
    if (elements_.empty()) return Rect();
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    auto add = [&](Point p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    };
    for (const Element& e : elements_) {
        // A Close has only placeholder points, which would stretch the box.
        if (e.type == ElementType::Close) continue;
        add(e.points[0]);
        if (e.type == ElementType::CurveTo) add(e.points[1]), add(e.points[2]);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::vector<std::vector<Point>> Path::flatten(double tolerance) const {
    std::vector<std::vector<Point>> polys;
    Point cur;
    for (const Element& e : elements_) {
        switch (e.type) {
            case ElementType::MoveTo:
                polys.push_back({e.points[0]});
                cur = e.points[0];
                break;
            case ElementType::LineTo:
                if (polys.empty()) polys.push_back({cur});
                polys.back().push_back(e.points[0]);
                cur = e.points[0];
                break;
            case ElementType::CurveTo:
                if (polys.empty()) polys.push_back({cur});
                flattenCubic(cur, e.points[0], e.points[1], e.points[2], tolerance, 0, polys.back());
                cur = e.points[2];
                break;
            case ElementType::Close:
                // No closing point is added; containsPoint joins the last point to the first
                // itself.
                if (!polys.empty() && !polys.back().empty()) cur = polys.back().front();
                break;
        }
    }
    return polys;
}

bool Path::containsPoint(Point p, FillRule rule) const {
    int winding = 0, crossings = 0;
    for (const auto& poly : flatten()) {
        size_t n = poly.size();
        if (n < 3) continue;
        for (size_t i = 0; i < n; ++i) {
            Point a = poly[i], b = poly[(i + 1) % n];
            // Counts edges crossing a ray that runs right from p. The half-open test counts a
            // vertex at the ray's height once where the outline passes through it, and skips
            // horizontal edges, so the division below is never by zero.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x > p.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    // Between two nested squares drawn the same way the winding is 1; inside the inner one it is 2
    // with two crossings, so NonZero contains the point and EvenOdd does not.
    return rule == FillRule::EvenOdd ? (crossings % 2) == 1 : winding != 0;
}
}  // namespace gfx
