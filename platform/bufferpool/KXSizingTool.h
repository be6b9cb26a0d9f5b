#pragma once
// Places a rectangle of one size into another: fit (the largest rectangle of the source's
// aspect ratio inside, centred), fill (the smallest of that ratio covering it, centred),
// stretch (the destination) or copy (the source's size, centred).

#include <cstdint>
#include <optional>

#include "platform/foundation/Geometry.h"

enum KXSizingMode : int64_t {
    KXSizingMode_Fit = 0,
    KXSizingMode_Fill = 1,
    KXSizingMode_Stretch = 2,
    KXSizingMode_Copy = 3,
};

class KXSizingTool {
public:
    // The rectangle for the mode; the zero rectangle for an empty source, an empty destination
    // (fit, fill, stretch) or an unknown mode.
    static gfx::Rect rectThatFitsRect(gfx::Rect source, gfx::Rect destination, int64_t sizingMode);
    // The transform taking the source rectangle onto rectThatFitsRect(...); none when that
    // rectangle is empty.
    static std::optional<gfx::AffineTransform> transformThatFitsRect(gfx::Rect source, gfx::Rect destination,
                                                                     int64_t sizingMode);
    // Its inverse: from the placed rectangle back to the source's coordinates.
    static std::optional<gfx::AffineTransform> inverseTransformThatFitsRect(gfx::Rect source, gfx::Rect destination,
                                                                            int64_t sizingMode);
};
