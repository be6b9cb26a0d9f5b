#pragma once
// A vector path: sub-paths of lines and cubic curves. Usable without a drawing context
// (hit testing with containsPoint); a Context fills, strokes or clips to it.

#include <vector>

#include "platform/foundation/Geometry.h"

namespace gfx {
enum class FillRule { NonZero, EvenOdd };

class Path {
public:
    enum class ElementType { MoveTo, LineTo, CurveTo, Close };
    struct Element {
        ElementType type;
        Point points[3];  // MoveTo/LineTo: [0]; CurveTo: control 1, control 2, end
    };

    Path() = default;
    static Path withRect(const Rect& r);
    static Path withRoundedRect(const Rect& r, double xRadius, double yRadius);
    static Path withEllipse(const Rect& r);

    void moveTo(Point p);
    // A line from the current point; starts a sub-path when there is none.
    void lineTo(Point p);
    void curveTo(Point control1, Point control2, Point end);
    void quadCurveTo(Point control, Point end);
    // Arc around center from startAngle to endAngle (radians, measured counter-clockwise
    // from the x axis in y-up coordinates); a line joins the current point to the arc's start.
    void arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // The arc tangent to the lines current→p1 and p1→p2 (rounded corners).
    void arcToPoint(Point p1, Point p2, double radius);
    void rect(const Rect& r);
    void roundedRect(const Rect& r, double xRadius, double yRadius);
    void ellipse(const Rect& r);
    void closePath();
    void append(const Path& other);
    void transform(const AffineTransform& t);

    bool isEmpty() const { return elements_.empty(); }
    bool hasCurrentPoint() const { return hasCurrent_; }
    Point currentPoint() const { return current_; }
    const std::vector<Element>& elements() const { return elements_; }
    // Bounds of all points, control points included (empty rect for an empty path).
    Rect boundingBox() const;

    // Whether p lies inside the filled area (open sub-paths count as closed).
    bool containsPoint(Point p, FillRule rule = FillRule::NonZero) const;
    // Sub-paths flattened to polygons (curves split to within `tolerance`).
    std::vector<std::vector<Point>> flatten(double tolerance = 0.25) const;

private:
    std::vector<Element> elements_;
    Point current_;
    Point subpathStart_;
    bool hasCurrent_ = false;
};
}  // namespace gfx
