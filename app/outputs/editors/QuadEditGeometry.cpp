/*
 * Holds the arithmetic of the corner-pin editors: handle and bracket placement, dragging with
 * snapping, scaling of the selection box, and zoom and fit sizes. The functions keep no state and
 * take all they need as arguments, so results depend only on the input. The y axis points up
 * throughout. Resizing takes its box in group units and its pointer movement in view units, and
 * the two transforms from fitWithMargin convert between them.
 */
#include "app/outputs/editors/QuadEditGeometry.h"

#include <algorithm>
#include <cmath>

#include "app/render/quads/CompositeeQuadVertex.h"
#include "platform/bufferpool/KXSizingTool.h"

namespace quadedit {
gfx::Rect handleRect(gfx::Point p, double size) { return gfx::Rect(p.x - size / 2, p.y - size / 2, size, size); }

HandleSizes handleSizesAtScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0) return {};
    // Dividing by the scale keeps the handle at least kMinShownHandle large once shown, however
    // far the canvas is scaled down. The hit square is twice the drawn one, and a scale that is
    // zero, negative or not finite gives the default sizes.
    const double drawn = std::max(kHandleSize, kMinShownHandle / scale);
    return {2 * drawn, drawn};
}

gfx::Rect drawnHandleRect(const gfx::Rect& hit, double drawn, const gfx::Rect& area) {
    gfx::Rect r = handleRect(centre(hit), drawn);
    // Each axis is clamped only if the square fits, because std::clamp needs its low bound not to
    // exceed the high one. With a drawn size of 7 and an area from 0 to 640, a handle centred on
    // 640 moves from 636.5 to 633.
    if (area.width() >= drawn) r.origin.x = std::clamp(r.origin.x, area.minX(), area.maxX() - drawn);
    if (area.height() >= drawn) r.origin.y = std::clamp(r.origin.y, area.minY(), area.maxY() - drawn);
    return r;
}

gfx::Point centre(const gfx::Rect& r) { return {r.origin.x + r.size.width * 0.5, r.origin.y + r.size.height * 0.5}; }

gfx::Point mapPoint(const std::optional<gfx::AffineTransform>& t, gfx::Point p) { return t ? t->apply(p) : p; }

gfx::Rect mapRect(const std::optional<gfx::AffineTransform>& t, const gfx::Rect& r) {
    if (!t) return r;
    // All four corners are mapped, since under a rotation or flip two opposite corners would not
    // give the bounds. The result is the enclosing upright box, with sizes that are not negative.
    const gfx::Point c[4] = {t->apply({r.minX(), r.minY()}), t->apply({r.maxX(), r.minY()}),
                             t->apply({r.maxX(), r.maxY()}), t->apply({r.minX(), r.maxY()})};
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const auto& p : c) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return gfx::Rect(x0, y0, x1 - x0, y1 - y0);
}

gfx::Rect resizeBoxForPoints(const std::vector<gfx::Point>& points) {
    // Fewer than three corners, or corners on one horizontal or vertical line, give the zero rect,
    // as there is no area to scale.
    if (points.size() < 3) return gfx::Rect();
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const auto& p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) return gfx::Rect();
    return gfx::Rect(x0, y0, x1 - x0, y1 - y0);
}

std::array<gfx::Rect, 4> bracketRects(const gfx::Rect& box) {
    const double s = kHandleSize, g = kBracketGap;
    // The order is top left, top right, bottom left, bottom right. Each square lies diagonally
    // outside its corner with a gap of kBracketGap.
    return {gfx::Rect(box.minX() - s - g, box.maxY() + g, s, s), gfx::Rect(box.maxX() + g, box.maxY() + g, s, s),
            gfx::Rect(box.minX() - s - g, box.minY() - s - g, s, s),
            gfx::Rect(box.maxX() + g, box.minY() - s - g, s, s)};
}

gfx::Rect rubberBand(gfx::Point down, gfx::Point d) {
    // A drag to the left or downwards moves the origin so that the size stays positive: from (100,
    // 50) by (-30, 20) the band is (70, 50, 30, 20).
    return gfx::Rect(d.x >= 0 ? down.x : down.x + d.x, d.y >= 0 ? down.y : down.y + d.y, std::fabs(d.x),
                     std::fabs(d.y));
}

// std::clamp would let a NaN through, so values that are not finite become the minimum zoom.
float clampZoom(float z) { return std::isfinite(z) ? std::clamp(z, kMinZoom, kMaxZoom) : kMinZoom; }

float zoomStep(float z, bool in) {
    // Rounds to a multiple of 0.5, with halves going away from zero. Before the clamp, zooming in
    // from 1 gives round(3.5) / 2 = 2, and zooming out from 2 gives round(2.5) / 2 = 1.5.
    const double step = std::round(2.0 * (double(z) + (in ? 0.75 : -0.75))) / 2.0;
    return clampZoom(float(step));
}

gfx::Point dragHandleOrigin(const gfx::Rect& handle, gfx::Point delta, const gfx::Rect& area, bool snapping,
                            const std::vector<gfx::Point>& candidates) {
    const gfx::Size s = handle.size;
    gfx::Point p{handle.origin.x + delta.x, handle.origin.y + delta.y};
    const double left = area.minX() - kDragMargin * area.size.width;
    const double right = area.maxX() + kDragMargin * area.size.width;
    const double bottom = area.minY() - kDragMargin * area.size.height;
    const double top = area.maxY() + kDragMargin * area.size.height;
    // A handle may leave the area by the kDragMargin share of its size on each side, but no
    // further.
    p.x = std::min(std::max(p.x, left), right - s.width);
    p.y = std::min(std::max(p.y, bottom), top - s.height);
    if (!snapping) return p;
    // The position before edge snapping is kept for the candidate test below; otherwise a snap to
    // an edge could pull the handle away from a nearby corner.
    const gfx::Point pointer = p;
    gfx::Point c{p.x + s.width / 2, p.y + s.height / 2};
    // Edges attract the handle's centre, so its origin ends half a handle before the edge: 636.5
    // for a handle of 7 at an edge of 640. The two axes snap independently.
    if (std::fabs(c.x - area.maxX()) <= kSnapDistance)
        p.x = area.maxX() - s.width / 2;
    else if (std::fabs(c.x - area.minX()) <= kSnapDistance)
        p.x = area.minX() - s.width / 2;
    if (std::fabs(c.y - area.minY()) <= kSnapDistance)
        p.y = area.minY() - s.height / 2;
    else if (std::fabs(c.y - area.maxY()) <= kSnapDistance)
        p.y = area.maxY() - s.height / 2;
    // Candidates are handle origins, not centres. One must be near on both axes; the first such
    // candidate in the list replaces the edge snap on both.
    for (const gfx::Point& o : candidates)
        if (std::fabs(o.x - pointer.x) < kSnapDistance && std::fabs(o.y - pointer.y) < kSnapDistance) return o;
    return p;
}

gfx::Rect resizeStep(const gfx::Rect& box, Bracket bracket, gfx::Point delta, bool keepAspect, gfx::Size bounds,
                     const std::optional<gfx::AffineTransform>& trans,
                     const std::optional<gfx::AffineTransform>& invTrans) {
    double x = box.origin.x, y = box.origin.y, w = box.size.width, h = box.size.height;
    if (!(w > 0) || !(h > 0) || !std::isfinite(delta.x) || !std::isfinite(delta.y)) return box;
    const gfx::Rect v = trans ? mapRect(trans, box) : gfx::Rect();
    const double vw = v.size.width, vh = v.size.height, dx = delta.x, dy = delta.y;
    const bool left = bracket == kTopLeft || bracket == kBottomLeft;
    const bool topSide = bracket == kTopLeft || bracket == kTopRight;
    // Growth is worked out in view units and stops where the box would be under 1 unit on a side.
    // Dragging the left edge of a box 100 wide by 150 gives -min(150, 99) = -99, so 1 remains.
    const gfx::Size growth{left ? -std::min(dx, vw - 1) : std::max(dx, 1 - vw),
                           topSide ? std::max(dy, 1 - vh) : -std::min(dy, vh - 1)};
    // Back to group units, as a size. Without the inverse transform the growth is zero and the box
    // stays as it is.
    gfx::Size g = invTrans ? invTrans->applyToSize(growth) : gfx::Size{0, 0};
    double gw = g.width, gh = g.height;
    if (keepAspect) {
        // The height follows the width growth at the box's own ratio: no ratio comparison that
        // rounding can fail.
        const double nw = w + gw, nh = h + gw * h / w;
        // A step that would take either side below 1 is dropped whole, because limiting just one
        // side would break the ratio. In a 200 by 100 box, a width growth of 20 gives a height of
        // 110.
        if (nw >= 1 && nh >= 1)
            gw = nw - w, gh = nh - h;
        else
            gw = gh = 0;
    }
    // Moving the origin by the growth keeps the opposite edge in place when the left or bottom
    // side is dragged.
    if (left) x -= gw;
    if (!topSide) y -= gh;
    w += gw;
    h += gh;
    if (!keepAspect && invTrans) {
        // The snap distance is converted to group units, so that it feels the same at any zoom.
        const double d = std::fabs(invTrans->applyToSize({kSnapDistance, kSnapDistance}).width);
        const double W = bounds.width, H = bounds.height;
        const double ve = left ? x : x + w;
        std::optional<double> tx, ty;
        if (std::fabs(ve - W) <= d)
            tx = W;
        else if (std::fabs(ve) <= d)
            tx = 0.0;
        const double he = topSide ? y + h : y;
        if (std::fabs(he) <= d)
            ty = 0.0;
        else if (std::fabs(he - H) <= d)
            ty = H;
        if (tx) {
            // Only the dragged edge goes to the target. A left edge at 3 with width 97 snaps to 0
            // with width 100, and the right edge stays at 100. A snap that would leave less than 1
            // is skipped.
            const double nw = left ? w + (x - *tx) : w - (x + w - *tx);
            if (nw >= 1) {
                if (left) x = *tx;
                w = nw;
            }
        }
        if (ty) {
            const double nh = topSide ? h - (y + h - *ty) : h + (y - *ty);
            if (nh >= 1) {
                if (!topSide) y = *ty;
                h = nh;
            }
        }
    }
    // If any edge or size is unusable, the old box comes back whole, never a partly applied step.
    if (!(w > 0) || !(h > 0) || !quadpoints::acceptable(x) || !quadpoints::acceptable(y) ||
        !quadpoints::acceptable(x + w) || !quadpoints::acceptable(y + h))
        return box;
    return gfx::Rect(x, y, w, h);
}

gfx::Point mapBetweenBoxes(const gfx::Rect& from, const gfx::Rect& to, gfx::Point p) {
    // A source box without width or height has no scale, so the point is returned unchanged
    // instead of dividing by zero. From (0, 0, 100, 100) to (50, 0, 200, 100), the point (25, 40)
    // becomes (100, 40).
    if (!(from.size.width != 0) || !(from.size.height != 0)) return p;
    return {(p.x - from.origin.x) * (to.size.width / from.size.width) + to.origin.x,
            (p.y - from.origin.y) * (to.size.height / from.size.height) + to.origin.y};
}

FitTransforms fitWithMargin(gfx::Size content, gfx::Size frame) {
    // Half the content is added on every side, so 640 by 480 becomes (-320, -240, 1280, 960). Both
    // transforms use the same two rects and the same mode, so that they undo each other.
    const gfx::Rect src(-content.width / 2, -content.height / 2, content.width * 2, content.height * 2);
    const gfx::Rect dst(0, 0, frame.width, frame.height);
    return {KXSizingTool::transformThatFitsRect(src, dst, KXSizingMode_Fit),
            KXSizingTool::inverseTransformThatFitsRect(src, dst, KXSizingMode_Fit)};
}

gfx::Size zoomedFrameSize(gfx::Size bounds, gfx::Size clip, float zoom) {
    // The zoom applies to the size fitted to the clip, not to the current size, so repeated calls
    // do not compound. Bounds of 800 by 600 in a clip of 400 by 300 fit at 400 by 300, and a zoom
    // of 2 gives 800 by 600.
    const gfx::Rect fit =
        KXSizingTool::rectThatFitsRect(gfx::Rect({0, 0}, bounds), gfx::Rect({0, 0}, clip), KXSizingMode_Fit);
    const double z = clampZoom(zoom);
    // The frame is never smaller than the clip, so the editor fills its scroll view, unless the
    // kMaxFrameSide cap, applied last, is lower.
    return {std::min(std::max(fit.size.width * z, clip.width), kMaxFrameSide),
            std::min(std::max(fit.size.height * z, clip.height), kMaxFrameSide)};
}
}  // namespace quadedit
