/*
 * Computes where a source rectangle lands in a destination, and the transforms between the two.
 * Each function builds on the one before it, so a rejected size or mode travels on as an empty
 * rectangle and then as nullopt.
 */
#include "platform/bufferpool/KXSizingTool.h"

#include <algorithm>

gfx::Rect KXSizingTool::rectThatFitsRect(gfx::Rect source, gfx::Rect destination, int64_t sizingMode) {
    const double sw = source.width(), sh = source.height();
    const double dw = destination.width(), dh = destination.height();
    // Negated comparisons also reject NaN sizes, which would pass a plain test for zero or less.
    if (!(sw > 0) || !(sh > 0)) return {};
    auto centred = [&](double w, double h) {
        return gfx::Rect(destination.x() + (dw - w) / 2, destination.y() + (dh - h) / 2, w, h);
    };
    switch (sizingMode) {
        // Returns ahead of the destination check, so copy still places the source around an empty
        // destination's centre.
        case KXSizingMode_Copy: return centred(sw, sh);
        case KXSizingMode_Fit:
        case KXSizingMode_Fill:
        case KXSizingMode_Stretch: break;
        default: return {};
    }
    if (!(dw > 0) || !(dh > 0)) return {};
    if (sizingMode == KXSizingMode_Stretch) return destination;
    const double fx = dw / sw, fy = dh / sh;
    // A 400x300 source in 200x200 has fx 0.5 and fy 0.667: fit takes 0.5 and gives 200x150, 25 in
    // from top and bottom; fill takes 0.667 and gives about 267x200, overhanging 33 at each side.
    const double scale = sizingMode == KXSizingMode_Fit ? std::min(fx, fy) : std::max(fx, fy);
    // The side that decides the scale keeps the destination's exact length.
    const bool widthDecides = scale == fx;
    const double w = widthDecides ? dw : sw * scale;
    const double h = widthDecides ? sh * scale : dh;
    return centred(w, h);
}

std::optional<gfx::AffineTransform> KXSizingTool::transformThatFitsRect(gfx::Rect source, gfx::Rect destination,
                                                                        int64_t sizingMode) {
    const gfx::Rect placed = rectThatFitsRect(source, destination, sizingMode);
    if (placed.isEmpty()) return std::nullopt;
    const double sx = placed.width() / source.width(), sy = placed.height() / source.height();
    // The source's origin moves to zero before scaling; otherwise its offset would be scaled as
    // well.
    return gfx::AffineTransform::translation(-source.x(), -source.y())
        .concat(gfx::AffineTransform::scaling(sx, sy))
        .concat(gfx::AffineTransform::translation(placed.x(), placed.y()));
}

std::optional<gfx::AffineTransform> KXSizingTool::inverseTransformThatFitsRect(gfx::Rect source, gfx::Rect destination,
                                                                               int64_t sizingMode) {
    auto forward = transformThatFitsRect(source, destination, sizingMode);
    if (!forward || !forward->isInvertible()) return std::nullopt;
    return forward->inverted();
}
