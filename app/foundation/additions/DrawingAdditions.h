#pragma once
// Drawing helpers of the custom controls: rounded paths that round chosen corners, flat
// three-band shadings (painted or GL), and image flattening, tinting, flipping and loading.
// Nothing keeps state; image operations answer new images (nullptr on failure) and may run
// on any thread.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/gfx/Context.h"
#include "platform/ui/gfx/Path.h"

namespace gl {
class Context;
}

namespace bezierpaths {
// Corners by their edges; in a flipped view 1 and 2 are the bottom corners.
enum CornerFlags : unsigned {
    kCornerMinXMaxY = 1,
    kCornerMaxXMaxY = 2,
    kCornerMinXMinY = 4,
    kCornerMaxXMinY = 8,
    kAllCorners = 15,
};
// Red, green, blue, alpha in 0..1.
using Components = std::array<double, 4>;

// An open path from the middle of the minY edge round the rectangle, rounding the flagged
// corners with min(|radius|, width / 2, height / 2).
gfx::Path roundRectPathInRect(const gfx::Rect& rect, double radius, unsigned cornerFlags = kAllCorners);

// Darkens (lightens) the top 40 % of the rectangle where something is already drawn.
void drawDarkGradientInRect(gfx::Context& context, const gfx::Rect& rect);
void drawLightGradientInRect(gfx::Context& context, const gfx::Rect& rect);
// Lightens the top quarter and darkens the bottom quarter where something is drawn.
void drawThreePieceGradientInRect(gfx::Context& context, const gfx::Rect& rect);
// A flat fill with lighter (x 1.08) and darker (x 0.92) opaque bands of 20 % of the height.
void drawThreePieceGradientInRect(gfx::Context& context, const gfx::Rect& rect, const Components& colors);
// The same as three GL quads in the given context's current framebuffer (nothing without
// a context); the bands keep the given alpha.
void drawThreePieceGLGradientInRect(const gfx::Rect& rect, const Components& colors, const Ref<gl::Context>& context);
// The band height both shadings use.
double threePieceBandHeight(const gfx::Rect& rect);
}  // namespace bezierpaths

namespace images {
// The image drawn into a new size-sized image over the background colour (source-atop: the
// image shows only where the background is opaque, so without a colour the result is
// transparent). The image is placed by KXSizingTool with the sizing mode (fit, fill, stretch,
// copy). nullptr for a zero size.
Ref<ui::Image> createFlattenedBitmapRepresentationWithSize(const Ref<ui::Image>& image, gfx::Size size,
                                                           const std::optional<ui::Color>& bgColor = std::nullopt,
                                                           int64_t sizingMode = KXSizingMode_Stretch);
// The image's bitmap: the image itself here.
Ref<ui::Image> bitmapRepresentation(const Ref<ui::Image>& image);
// PNG data of the bitmap; nullopt and a log line without one.
std::optional<std::vector<uint8_t>> PNGRepresentation(const Ref<ui::Image>& image);
// A copy whose opaque parts are painted with the colour; the image itself for no colour.
Ref<ui::Image> tintedImageWithColor(const Ref<ui::Image>& image, const std::optional<ui::Color>& color);
// A copy mirrored top to bottom.
Ref<ui::Image> flippedImage(const Ref<ui::Image>& image);
// Three colours in vertical thirds, kept only where the image is opaque (and as opaque).
Ref<ui::Image> tintBWImageTileWithColors(const Ref<ui::Image>& image, const std::optional<ui::Color>& first,
                                         const std::optional<ui::Color>& second, const std::optional<ui::Color>& third);
// Writes JPEG data (quality 0..1), not atomically; false when nothing could be written.
bool saveJPEGToPath(const Ref<ui::Image>& image, const std::string& path, double compressionFactor = 0.85);
}  // namespace images

namespace bitmaps {
// The picture file scaled down so that its longer side is at most maxDimension pixels (at
// least 1 x 1), in straight alpha, with its rows bottom to top (the first row of pixels()
// is the bottom row of the picture, the row order of GL textures). nullptr for no path, a
// maximum below 1, an unreadable file or a picture under one pixel.
Ref<ui::Image> createImageRepForPath(const std::optional<std::string>& path, long maxDimension);
// Target size for a picture of pw x ph pixels; nullopt when either is below 1.
std::optional<std::pair<int, int>> scaledSizeForPixels(double pw, double ph, long maxDimension);
}  // namespace bitmaps
