#pragma once
// The geometry both corner-pin editors share: handle and bracket rectangles, the resize box of
// the selected corners, rubber bands, zoom steps, the handle-drag clamp and snaps, and one
// resize-bracket drag step. Sprite coordinates are y up; "top" is the larger y.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/Geometry.h"

namespace quadedit {
inline constexpr double kHandleSize = 7;
inline constexpr double kBracketGap = 7;
inline constexpr double kSnapDistance = 4;
inline constexpr double kDragMargin = 0.35;
inline constexpr float kMinZoom = 1.0f;
// Zoom stops here, so the editor and its backing store stay bounded; the frame side too.
inline constexpr float kMaxZoom = 16.0f;
inline constexpr double kMaxFrameSide = 16384;
inline constexpr uint32_t kShiftMask = 1u << 17;
inline constexpr uint32_t kCommandMask = 1u << 20;

enum Bracket : int { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };

// The size x size square centred on p (7 x 7 by default).
gfx::Rect handleRect(gfx::Point p, double size = kHandleSize);
// On an output window shown at scale screen pixels per canvas pixel: a handle drawn at least
// kMinShownHandle screen pixels wide, and hit within twice that, so that a drawn handle moved
// inside the window (a corner on its edge) still lies within the hit area. Never below
// kHandleSize canvas pixels.
inline constexpr double kMinShownHandle = 8;
struct HandleSizes {
    double hit = kHandleSize, drawn = kHandleSize;
};
HandleSizes handleSizesAtScale(double scale);
// The drawn square of a handle whose hit square is hit, moved inside area where it fits.
gfx::Rect drawnHandleRect(const gfx::Rect& hit, double drawn, const gfx::Rect& area);
gfx::Point centre(const gfx::Rect& r);
// The rectangle's four corners mapped by t, bounded.
gfx::Rect mapRect(const std::optional<gfx::AffineTransform>& t, const gfx::Rect& r);
gfx::Point mapPoint(const std::optional<gfx::AffineTransform>& t, gfx::Point p);
// Bounding box of three or more points (the zero rect for fewer, or without extent).
gfx::Rect resizeBoxForPoints(const std::vector<gfx::Point>& points);
// The brackets around a box (sprite coordinates), in Bracket order.
std::array<gfx::Rect, 4> bracketRects(const gfx::Rect& box);
// From the press point by the drag delta, any direction.
gfx::Rect rubberBand(gfx::Point down, gfx::Point delta);
// A zoom step from z: in +0.75, out −0.75, to the nearest half, within [kMinZoom, kMaxZoom].
float zoomStep(float z, bool in);
float clampZoom(float z);

// A dragged handle's new origin: origin + delta, kept (whole handle) inside area grown by 35 %
// each side; with snapping, its centre goes to an area edge within 4 points, and the first
// candidate origin less than 4 away on both axes wins over that.
gfx::Point dragHandleOrigin(const gfx::Rect& handle, gfx::Point delta, const gfx::Rect& area, bool snapping,
                            const std::vector<gfx::Point>& candidates);

// One drag step of a resize bracket: the box (group or canvas units) grown by the drag delta
// (sprite units) at that bracket, never below 1 sprite point; with keepAspect the height
// follows the width growth at the box's ratio, otherwise moving edges snap to bounds within 4
// sprite points. Answers the box unchanged when nothing applies or the result would leave the
// coordinate range of a vertex.
gfx::Rect resizeStep(const gfx::Rect& box, Bracket bracket, gfx::Point delta, bool keepAspect, gfx::Size bounds,
                     const std::optional<gfx::AffineTransform>& trans,
                     const std::optional<gfx::AffineTransform>& invTrans);
// The mapping of a box onto another (translate, scale, translate).
gfx::Point mapBetweenBoxes(const gfx::Rect& from, const gfx::Rect& to, gfx::Point p);

// Where rect of size s fits into the destination with a margin of half of source each side.
struct FitTransforms {
    std::optional<gfx::AffineTransform> trans, invTrans;
};
FitTransforms fitWithMargin(gfx::Size content, gfx::Size frame);
// The frame of a zoomed document: the fit of its bounds into the clip, times zoom, at least
// the clip, at most kMaxFrameSide per side.
gfx::Size zoomedFrameSize(gfx::Size bounds, gfx::Size clip, float zoom);
}  // namespace quadedit
