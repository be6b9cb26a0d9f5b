/*
 * Combines domains as plain rectangles, so a union also covers the gap between two separate rects.
 */
#include "platform/coreimage/CIFilterShape.h"

CIFilterShape CIFilterShape::unionWithRect(const gfx::Rect& rect) const {
    return CIFilterShape(extent_.unionWith(rect));
}

CIFilterShape CIFilterShape::intersectWithRect(const gfx::Rect& rect) const {
    return CIFilterShape(extent_.intersection(rect));
}
