#pragma once
// The domain of definition of a kernel's output: where it may have pixels (outside, it is
// transparent).

#include "platform/foundation/Geometry.h"

class CIFilterShape {
public:
    CIFilterShape() = default;
    static CIFilterShape shapeWithRect(const gfx::Rect& rect) { return CIFilterShape(rect); }

    CIFilterShape unionWithRect(const gfx::Rect& rect) const;
    CIFilterShape unionWith(const CIFilterShape& other) const { return unionWithRect(other.extent_); }
    CIFilterShape intersectWithRect(const gfx::Rect& rect) const;
    const gfx::Rect& extent() const { return extent_; }

private:
    explicit CIFilterShape(const gfx::Rect& rect) : extent_(rect) {}
    gfx::Rect extent_;
};
