/*
 * Outlines and shades rectangles, and edits images pixel by pixel as RGBA bytes with straight
 * alpha. The painting functions draw into the caller's context and put back the fill colour or
 * graphics state they changed. The image functions read the source's bytes and fill a separate
 * image, working in doubles and rounding once when a pixel is stored. Loading a picture runs from
 * the file through the size calculation and scaling to the row flip.
 */
#include "app/foundation/additions/DrawingAdditions.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"

namespace bezierpaths {
namespace {

// Paints only where something is drawn already (source-atop).
void fillOverDrawn(gfx::Context& context, const gfx::Rect& rect, const ui::Color& color) {
    // The blend mode and the fill colour both change here; without the saved state they would leak
    // into whatever the caller draws next.
    context.saveGState();
    context.setBlendMode(gfx::BlendMode::SourceAtop);
    context.setFillColor(color);
    context.fillRect(rect);
    context.restoreGState();
}

// Alpha comes in separately because the bands are opaque even when the base colour is not. The
// products are not clamped here: 0.95 * 1.08 gives 1.026.
ui::Color scaled(const Components& c, double factor, double alpha) {
    return ui::Color{c[0] * factor, c[1] * factor, c[2] * factor, alpha};
}

}  // namespace

// The outline runs from the minY edge to maxX, maxY, minX and back to minY. Each corner's line
// starts where the previous corner ended, so the four blocks must keep this order.
gfx::Path roundRectPathInRect(const gfx::Rect& rect, double radius, unsigned cornerFlags) {
    const double minX = rect.minX(), maxX = rect.maxX(), minY = rect.minY(), maxY = rect.maxY();
    // A NaN or infinite radius becomes 0, and half of each side is the upper bound so that two
    // arcs on one edge cannot overlap. A 40 x 10 rectangle with radius 8 gets min(8, 20, 5) = 5.
    double r = std::isfinite(radius) ? std::fabs(radius) : 0;
    r = std::min({r, (maxX - minX) / 2, (maxY - minY) / 2});
    gfx::Path path;
    path.moveTo({rect.x() + rect.width() / 2, minY});
    if (cornerFlags & kCornerMaxXMinY) {
        path.lineTo({maxX - r, minY});
        // The first point is the sharp corner, the second is where the arc should end on the next
        // edge, r away from that corner.
        path.arcToPoint({maxX, minY}, {maxX, minY + r}, r);
    } else {
        path.lineTo({maxX, minY});
    }
    if (cornerFlags & kCornerMaxXMaxY) {
        path.lineTo({maxX, maxY - r});
        path.arcToPoint({maxX, maxY}, {maxX - r, maxY}, r);
    } else {
        path.lineTo({maxX, maxY});
    }
    if (cornerFlags & kCornerMinXMaxY) {
        path.lineTo({minX + r, maxY});
        path.arcToPoint({minX, maxY}, {minX, maxY - r}, r);
    } else {
        path.lineTo({minX, maxY});
    }
    if (cornerFlags & kCornerMinXMinY) {
        path.lineTo({minX, minY + r});
        path.arcToPoint({minX, minY}, {minX + r, minY}, r);
    } else {
        path.lineTo({minX, minY});
    }
    return path;
}

void drawDarkGradientInRect(gfx::Context& context, const gfx::Rect& r) {
    // The top is the high end of y: for y = 0 and height 100 the band starts at 60 and is 40 high.
    fillOverDrawn(context, gfx::Rect(r.x(), r.y() + r.height() - 0.4 * r.height(), r.width(), 0.4 * r.height()),
                  ui::Color{0, 0, 0, 0.1});
}

void drawLightGradientInRect(gfx::Context& context, const gfx::Rect& r) {
    fillOverDrawn(context, gfx::Rect(r.x(), r.y() + r.height() - 0.4 * r.height(), r.width(), 0.4 * r.height()),
                  ui::Color{1, 1, 1, 0.1});
}

void drawThreePieceGradientInRect(gfx::Context& context, const gfx::Rect& r) {
    // With y = 0 and height 80 the light band covers 60 to 80 and the dark one 0 to 20; the middle
    // half is left alone.
    fillOverDrawn(context, gfx::Rect(r.x(), r.y() + r.height() - 0.25 * r.height(), r.width(), 0.25 * r.height()),
                  ui::Color{1, 1, 1, 0.1});
    fillOverDrawn(context, gfx::Rect(r.x(), r.y(), r.width(), 0.25 * r.height()), ui::Color{0, 0, 0, 0.1});
}

// Truncation keeps the band a whole number of units: height 33 gives 6.6 and so 6, and any height
// from 0 up to just under 5 gives 0.
double threePieceBandHeight(const gfx::Rect& rect) { return std::trunc(0.2 * (rect.maxY() - rect.minY())); }

void drawThreePieceGradientInRect(gfx::Context& context, const gfx::Rect& r, const Components& colors) {
    const double band = threePieceBandHeight(r);
    const double minX = r.minX(), minY = r.minY(), maxY = r.maxY(), width = r.maxX() - r.minX();
    // Only the fill colour changes: put back by hand, cheaper than a saved state.
    const ui::Color fill = context.fillColor();
    context.setFillColor(ui::Color{colors[0], colors[1], colors[2], colors[3]});
    // The middle part stops at the bands instead of running under them. For minY = 0 and height 50
    // the band is 10, so this fills 10 to 40, and the bands fill 40 to 50 and 0 to 10.
    context.fillRect(gfx::Rect(minX, minY + band, width, (maxY - band) - (minY + band)));
    // A rectangle too low for a whole unit of band gets the flat fill alone.
    if (band > 0) {
        context.setFillColor(scaled(colors, 1.08, 1.0));
        context.fillRect(gfx::Rect(minX, maxY - band, width, band));
        context.setFillColor(scaled(colors, 0.92, 1.0));
        context.fillRect(gfx::Rect(minX, minY, width, band));
    }
    context.setFillColor(fill);
}

void drawThreePieceGLGradientInRect(const gfx::Rect& rect, const Components& colors, const Ref<gl::Context>& context) {
    if (!context) return;
    // The lock lives until the function returns, so all the GL calls below run while it is held;
    // when it cannot be taken, nothing is drawn.
    gl::ContextLock lock(context);
    if (!lock) return;
    const float x0 = float(rect.x()), y0 = float(rect.y()), w = float(rect.width()), h = float(rect.height());
    const float band = std::trunc(0.2f * h);
    // Only positions come from an array. The other two arrays are switched off so that
    // glDrawArrays neither reads pointers left by earlier drawing nor overrides the single colour
    // set by glColor4f.
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // Draws one full-width quad between two heights. The vertices can live on the stack because
    // glDrawArrays reads client memory before it returns.
    auto quad = [&](float low, float high, double factor) {
        const GLfloat vertices[12] = {x0, low, 0, x0, high, 0, x0 + w, high, 0, x0 + w, low, 0};
        glColor4f(float(colors[0] * factor), float(colors[1] * factor), float(colors[2] * factor), float(colors[3]));
        glVertexPointer(3, GL_FLOAT, 0, vertices);
        glDrawArrays(GL_QUADS, 0, 4);
    };
    // The middle goes first and reaches one unit into each band, so no gap can show at the joints;
    // the bands drawn afterwards cover that overlap. For y0 = 0 and h = 50 the middle spans 9 to
    // 41, and the bands start at 40 and end at 10.
    quad(y0 + band - 1, y0 + h - band + 1, 1.0);
    quad(y0 + h - band, y0 + h, 1.08);
    quad(y0, y0 + band, 0.92);
}
}  // namespace bezierpaths

namespace images {
namespace {

struct Pixel {
    double r, g, b, a;  // straight alpha, 0..1
};

// The index is that of the pixel's red byte, so callers step by 4 and must leave three more bytes
// after it.
Pixel read(const std::vector<uint8_t>& px, size_t i) {
    return {px[i] / 255.0, px[i + 1] / 255.0, px[i + 2] / 255.0, px[i + 3] / 255.0};
}

// Clamping comes before the cast, since a value such as 1.2 would give 306 and wrap in eight bits.
// Rounding is to the nearest: 0.5 becomes 127.5 and is stored as 128.
uint8_t byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

void write(std::vector<uint8_t>& px, size_t i, const Pixel& p) {
    px[i] = byte(p.r);
    px[i + 1] = byte(p.g);
    px[i + 2] = byte(p.b);
    px[i + 3] = byte(p.a);
}

// Source-atop in straight alpha: the colour moves towards the source by its alpha, the
// destination's alpha stays.
Pixel sourceAtop(const Pixel& src, const Pixel& dst) {
    // A source channel of 1.0 with alpha 0.5 over a destination of 0.2 gives 0.2 + 0.8 * 0.5 =
    // 0.6.
    return {dst.r + (src.r - dst.r) * src.a, dst.g + (src.g - dst.g) * src.a, dst.b + (src.b - dst.b) * src.a, dst.a};
}

Ref<ui::Image> copyOf(const ui::Image& image) {
    return ui::Image::makeWithRGBA(image.width(), image.height(), image.pixels().data());
}

}  // namespace

Ref<ui::Image> createFlattenedBitmapRepresentationWithSize(const Ref<ui::Image>& image, gfx::Size size,
                                                           const std::optional<ui::Color>& bgColor,
                                                           int64_t sizingMode) {
    if (!image || size.width == 0 || size.height == 0) return nullptr;
    // The comparisons are negated so that NaN, which passes the zero test above, is rejected too.
    // The bound also keeps the conversions to int in range.
    if (!(std::fabs(size.width) < 1e6) || !(std::fabs(size.height) < 1e6)) return nullptr;
    const int W = static_cast<int>(std::trunc(size.width)), H = static_cast<int>(std::trunc(size.height));
    Ref<ui::Image> out = ui::Image::make(W, H);
    if (!out || !bgColor) return out;  // nothing is opaque without a background

    Ref<ui::Image> layer = ui::Image::make(W, H);
    if (!layer) return nullptr;
    {
        // The inner block ends the context's life before the layer's pixels are read below.
        auto context = gfx::Context::forImage(layer);
        if (!context) return nullptr;
        // The target is fitted to the size as given, not to the truncated W and H.
        const gfx::Rect target = KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, image->width(), image->height()),
                                                                gfx::Rect(0, 0, size.width, size.height), sizingMode);
        context->drawImage(*image, target);
    }
    const Pixel bg{bgColor->red, bgColor->green, bgColor->blue, bgColor->alpha};
    std::vector<uint8_t>& px = out->mutablePixels();
    const std::vector<uint8_t>& src = layer->pixels();
    // Each result pixel is the background moved towards the layer's pixel, and its alpha is the
    // background's. A half-transparent red over opaque white becomes (1, 0.5, 0.5, 1).
    for (size_t i = 0; i + 3 < px.size(); i += 4) write(px, i, sourceAtop(read(src, i), bg));
    return out;
}

Ref<ui::Image> bitmapRepresentation(const Ref<ui::Image>& image) { return image; }

std::optional<std::vector<uint8_t>> PNGRepresentation(const Ref<ui::Image>& image) {
    Ref<ui::Image> rep = bitmapRepresentation(image);
    if (!rep) {
        KXLog("\t\tERR: rep was nil %s", "-[NSImage(NSImageAdditions) PNGRepresentation]");
        return std::nullopt;
    }
    std::vector<uint8_t> png = rep->pngData();
    // An encoder that yields no bytes counts as a failure too, but without a log line.
    if (png.empty()) return std::nullopt;
    return png;
}

Ref<ui::Image> tintedImageWithColor(const Ref<ui::Image>& image, const std::optional<ui::Color>& color) {
    if (!color || !image) return image;
    Ref<ui::Image> out = copyOf(*image);
    if (!out) return nullptr;
    const Pixel tint{color->red, color->green, color->blue, color->alpha};
    std::vector<uint8_t>& px = out->mutablePixels();
    // Here the colour is the source and the image the destination. Alpha 1 replaces each pixel's
    // colour outright, lower values mix it in, and the image's own alpha is kept.
    for (size_t i = 0; i + 3 < px.size(); i += 4) write(px, i, sourceAtop(tint, read(px, i)));
    return out;
}

Ref<ui::Image> flippedImage(const Ref<ui::Image>& image) {
    if (!image) return nullptr;
    Ref<ui::Image> out = ui::Image::make(image->width(), image->height());
    if (!out) return nullptr;
    // Both images have the same width and height, so one row length serves both. With height 3,
    // row 0 goes to row 2 and row 1 stays in place.
    const size_t row = image->bytesPerRow();
    const std::vector<uint8_t>& src = image->pixels();
    std::vector<uint8_t>& dst = out->mutablePixels();
    for (int y = 0; y < image->height(); ++y)
        std::copy_n(src.begin() + long(row * size_t(y)), row,
                    dst.begin() + long(row * size_t(image->height() - 1 - y)));
    return out;
}

Ref<ui::Image> tintBWImageTileWithColors(const Ref<ui::Image>& image, const std::optional<ui::Color>& first,
                                         const std::optional<ui::Color>& second,
                                         const std::optional<ui::Color>& third) {
    // All three colours are required; one that is missing fails the whole call.
    if (!image || !first || !second || !third) return nullptr;
    const int W = image->width(), H = image->height();
    Ref<ui::Image> out = ui::Image::make(W, H);
    if (!out) return nullptr;
    const ui::Color bands[3] = {*first, *second, *third};
    // One column of the three bands, each pixel covered by the parts of the bands over it.
    std::vector<Pixel> column(static_cast<size_t>(W));
    // The colours depend on x alone, so they are worked out once here and reused for every row
    // below.
    for (int x = 0; x < W; ++x) {
        double r = 0, g = 0, b = 0, a = 0;  // premultiplied, painted in band order
        for (int k = 0; k < 3; ++k) {
            const double lo = k * W / 3.0, hi = (k + 1) * W / 3.0;
            // The share of the pixel from x to x + 1 that lies inside the band, 0 when they do not
            // meet. With W = 4 the first border is at 1.333, so pixel 1 is covered 0.333 by the
            // first band and 0.667 by the second.
            const double cover = std::max(0.0, std::min<double>(x + 1, hi) - std::max<double>(x, lo));
            const double sa = bands[k].alpha * cover;
            r = bands[k].red * sa + r * (1 - sa);
            g = bands[k].green * sa + g * (1 - sa);
            b = bands[k].blue * sa + b * (1 - sa);
            a = sa + a * (1 - sa);
        }
        // Dividing by alpha turns the premultiplied sums back into straight alpha; a fully
        // transparent pixel is handled apart to avoid dividing by zero.
        column[size_t(x)] = a > 0 ? Pixel{r / a, g / a, b / a, a} : Pixel{0, 0, 0, 0};
    }
    const std::vector<uint8_t>& mask = image->pixels();
    std::vector<uint8_t>& px = out->mutablePixels();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const size_t i = (size_t(y) * size_t(W) + size_t(x)) * 4;
            Pixel p = column[size_t(x)];
            p.a *= mask[i + 3] / 255.0;  // destination-in: the image's opacity only
            write(px, i, p);
        }
    }
    return out;
}

bool saveJPEGToPath(const Ref<ui::Image>& image, const std::string& path, double compressionFactor) {
    if (!image || image->width() < 1 || image->height() < 1 || path.empty()) return false;
    const std::vector<uint8_t> jpeg = image->jpegData(compressionFactor);
    if (jpeg.empty()) return false;
    // Written beside the target, then moved over it, so a failed write leaves no half file.
    const std::string temporary = path + ".writing";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        if (!out.good()) {
            out.close();
            unlink(temporary.c_str());
            return false;
        }
    }
    // The block above has ended, so the stream is closed before the move. On POSIX systems rename
    // replaces an existing target in one step, and on failure the temporary file is removed.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
}  // namespace images

namespace bitmaps {

// Shrinks but never enlarges, with the longer side set to the maximum: 4000 x 3000 with a maximum
// of 1000 becomes 1000 x 750. The negated tests also turn away NaN.
std::optional<std::pair<int, int>> scaledSizeForPixels(double pw, double ph, long maxDimension) {
    if (!(pw >= 1) || !(ph >= 1) || maxDimension < 1) return std::nullopt;
    const double max = static_cast<double>(maxDimension);
    double w = pw, h = ph;
    if (pw / ph >= 1 && pw > max) {
        w = max;
        h = std::round(max * ph / pw);
    } else if (pw / ph < 1 && ph > max) {
        h = max;
        w = std::round(max * pw / ph);
    }
    // A very thin picture can round to nothing: 3000 x 1 with a maximum of 100 gives a height of
    // 0, raised here to 1. The upper bound keeps the conversion to int in range.
    w = std::clamp(w, 1.0, 1e6);
    h = std::clamp(h, 1.0, 1e6);
    return std::make_pair(static_cast<int>(w), static_cast<int>(h));
}

Ref<ui::Image> createImageRepForPath(const std::optional<std::string>& path, long maxDimension) {
    if (!path || maxDimension < 1) return nullptr;
    Ref<ui::Image> picture = ui::Image::imageWithContentsOfFile(*path);
    if (!picture) return nullptr;
    auto size = scaledSizeForPixels(picture->width(), picture->height(), maxDimension);
    if (!size) return nullptr;
    // A picture that already fits skips the resampling. The flip comes last, so it copies only the
    // rows of the final size.
    Ref<ui::Image> scaled = (size->first == picture->width() && size->second == picture->height())
                                ? picture
                                : picture->scaledTo(size->first, size->second);
    return scaled ? images::flippedImage(scaled) : nullptr;
}
}  // namespace bitmaps
