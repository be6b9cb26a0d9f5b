/*
 * Renders a string into a bitmap on the CPU, uploads it as a texture on the first draw and reuses
 * that texture afterwards. Setters for text, font, colours and scale change state under
 * propertyLock_ and then call dropTexture, so the next draw renders again. drawLock_ guards
 * buffer_. Drawing nests the context lock, drawLock_ and propertyLock_ in that order; the other
 * methods never take drawLock_ while holding propertyLock_, which keeps them from deadlocking with
 * a draw.
 */
#include "kits/glkit/text/KXGLStaticTextLabel.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "kits/glkit/text/GlyphRasterizer.h"
#include "kits/glkit/text/KXGLDynamicTextLabel.h"
#include "platform/bufferpool/KXBitmapData.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/gl/ContextLock.h"

namespace {

// Premultiplied source-over of a colour with coverage (0...1) onto one RGBA pixel.
void blend(uint8_t* px, const gfx::ColorValue& c, double coverage) {
    const double a = std::clamp(c.alpha * coverage, 0.0, 1.0);
    const double src[4] = {c.red * a, c.green * a, c.blue * a, a};
    for (int k = 0; k < 4; ++k) {
        // Alpha goes through the same formula as the colours. Opaque white at coverage 0.5 over
        // opaque black gives 128 for each colour and keeps alpha at 255.
        const double v = src[k] + (px[k] / 255.0) * (1 - a);
        px[k] = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    }
}

// Keeps a rendered bitmap's bytes alive for the texture upload.
class BitmapOwner : public Object {
public:
    std::vector<uint8_t> pixels;
};

}  // namespace

Ref<KXGLStaticTextLabel> KXGLStaticTextLabel::initWithString(const std::string& string) {
    return makeObject<KXGLStaticTextLabel>(string);
}

void KXGLStaticTextLabel::prepareToBeDeleted() {
    dropTexture();
    Object::prepareToBeDeleted();
}

void KXGLStaticTextLabel::dropTexture() {
    // Moved out under the lock but released after it, so freeing the texture does not run with
    // drawLock_ held.
    Ref<KXBuffer> old;
    {
        std::lock_guard guard(drawLock_);
        old = std::move(buffer_);
    }
}

void KXGLStaticTextLabel::setColor(std::optional<gfx::ColorValue>& slot, double r, double g, double b, double a) {
    {
        std::lock_guard guard(propertyLock_);
        // An alpha of zero or less, or NaN, clears the colour, and the matching layer is then
        // skipped or, for text, drawn in black.
        if (a > 0)
            slot = gfx::ColorValue::deviceRGB(r, g, b, a);
        else
            slot.reset();
    }
    dropTexture();
}

void KXGLStaticTextLabel::setTextColor(double r, double g, double b, double a) { setColor(textColor_, r, g, b, a); }
void KXGLStaticTextLabel::setBGColor(double r, double g, double b, double a) { setColor(bgColor_, r, g, b, a); }
void KXGLStaticTextLabel::setStrokeColor(double r, double g, double b, double a) { setColor(strokeColor_, r, g, b, a); }

void KXGLStaticTextLabel::setLocalToBackingBoundsMultiplier(double multiplier) {
    {
        std::lock_guard guard(propertyLock_);
        // An unchanged value returns early and keeps the texture.
        if (multiplier == localToBackingBoundsMultiplier_) return;
        localToBackingBoundsMultiplier_ = multiplier;
    }
    dropTexture();
}

double KXGLStaticTextLabel::localToBackingBoundsMultiplier() const {
    std::lock_guard guard(propertyLock_);
    return localToBackingBoundsMultiplier_;
}

std::string KXGLStaticTextLabel::string() const {
    std::lock_guard guard(propertyLock_);
    return string_;
}

void KXGLStaticTextLabel::setString(const std::string& string) {
    {
        std::lock_guard guard(propertyLock_);
        if (string == string_) return;
        string_ = string;
    }
    dropTexture();
}

std::optional<gfx::FontDescription> KXGLStaticTextLabel::font() const {
    std::lock_guard guard(propertyLock_);
    return font_;
}

void KXGLStaticTextLabel::setFont(const std::optional<gfx::FontDescription>& font) {
    {
        std::lock_guard guard(propertyLock_);
        font_ = font;
    }
    dropTexture();
}

void KXGLStaticTextLabel::setFontAttributes(const std::optional<KXFontAttributes>& attributes) {
    if (!attributes) return;
    {
        std::lock_guard guard(propertyLock_);
        if (attributes->foregroundColor) {
            // A colour that cannot be converted leaves the current text colour in place.
            if (std::optional<gfx::ColorValue> rgb = glkitcolor::deviceRGB(*attributes->foregroundColor))
                textColor_ = rgb;
        }
        if (attributes->font) font_ = attributes->font;
    }
    dropTexture();
}

gfx::Size KXGLStaticTextLabel::padding() const {
    std::lock_guard guard(propertyLock_);
    return padding_;
}

void KXGLStaticTextLabel::setPadding(gfx::Size padding) {
    std::lock_guard guard(propertyLock_);
    padding_ = padding;
}

std::optional<gfx::ColorValue> KXGLStaticTextLabel::textColor() const {
    std::lock_guard guard(propertyLock_);
    return textColor_;
}
std::optional<gfx::ColorValue> KXGLStaticTextLabel::bgColor() const {
    std::lock_guard guard(propertyLock_);
    return bgColor_;
}
std::optional<gfx::ColorValue> KXGLStaticTextLabel::strokeColor() const {
    std::lock_guard guard(propertyLock_);
    return strokeColor_;
}

Ref<KXBuffer> KXGLStaticTextLabel::buffer() const {
    std::lock_guard guard(drawLock_);
    return buffer_;
}

// Measures in pixels at scale m and divides back to label units, so 120 pixels at m = 2 is a width
// of 60. The caller holds propertyLock_, which is not taken here.
gfx::Size KXGLStaticTextLabel::textSizeLocked(double m) const {
    if (string_.empty()) return {};
    const double scale = m > 0 ? m : 1.0;
    const gfx::FontDescription font = font_.value_or(gfx::FontDescription::systemFont(12));
    return {glyphs::widthOf(font, scale, glyphs::utf16(string_)) / scale,
            glyphs::lineMetrics(font, scale).height() / scale};
}

gfx::Size KXGLStaticTextLabel::labelSize() const {
    {
        // An existing texture decides the size; otherwise the text is measured. The two locks are
        // taken one after the other, never together.
        std::lock_guard guard(drawLock_);
        if (buffer_) return buffer_->size();
    }
    std::lock_guard guard(propertyLock_);
    const gfx::Size text = textSizeLocked(localToBackingBoundsMultiplier_);
    return {std::ceil(text.width + 2 * padding_.width), std::ceil(text.height + 2 * padding_.height)};
}

// Paints back to front: label background, run background, glyphs, then the border. Blending works
// on premultiplied pixels and the last pass converts them. An empty string or a size outside 1 to
// 16384 returns a bitmap of width 0, which drawAtPoint takes as nothing to upload.
KXTextBitmap KXGLStaticTextLabel::_allocBitmapRep() const {
    std::lock_guard guard(propertyLock_);
    KXTextBitmap bitmap;
    if (string_.empty()) return bitmap;
    const double m = localToBackingBoundsMultiplier_ > 0 ? localToBackingBoundsMultiplier_ : 1.0;
    const gfx::Size text = textSizeLocked(m);
    // Padding is in label units and scales with the text: width 50.2 and padding 4 at m = 2 give
    // 116.4, rounded up to 117 pixels.
    const int w = int(std::ceil((text.width + 2 * padding_.width) * m));
    const int h = int(std::ceil((text.height + 2 * padding_.height) * m));
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return bitmap;
    bitmap.width = w;
    bitmap.height = h;
    bitmap.pixels.assign(size_t(w) * size_t(h) * 4, 0);
    // Does no bounds check; x and y must already lie inside the bitmap.
    auto pixel = [&](int x, int yFromTop) { return &bitmap.pixels[(size_t(yFromTop) * size_t(w) + size_t(x)) * 4]; };

    // Attributes stop at the first one missing: font, then text colour, then run background.
    const gfx::FontDescription font = font_.value_or(gfx::FontDescription::systemFont(12));
    const bool hasFont = font_.has_value();
    // A text colour set without a font is not used: the ink is then opaque black.
    const gfx::ColorValue ink = hasFont && textColor_ ? *textColor_ : gfx::ColorValue{0, 0, 0, 1};
    const std::optional<gfx::ColorValue> runBackground = hasFont && textColor_ ? bgColor_ : std::nullopt;

    if (bgColor_)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) blend(pixel(x, y), *bgColor_, 1.0);

    const glyphs::LineMetrics line = glyphs::lineMetrics(font, m);
    const double originX = padding_.width * m;
    const double lineTop = padding_.height * m;  // from the top row
    // This goes over the label background in the same colour, so a half-transparent one ends near
    // 0.75 alpha behind the text and stays at 0.5 in the padding.
    if (runBackground) {
        const int x1 = std::min(w, int(std::lround(originX + text.width * m)));
        const int y1 = std::min(h, int(std::lround(lineTop + line.height())));
        for (int y = int(std::lround(lineTop)); y < y1; ++y)
            for (int x = int(std::lround(originX)); x < x1; ++x) blend(pixel(x, y), *runBackground, 1.0);
    }
    const int baseline = int(std::lround(lineTop + line.ascender));
    double pen = originX;
    for (char16_t unit : glyphs::utf16(string_)) {
        glyphs::GlyphImage image;
        if (glyphs::renderGlyph(font, m, unit, true, image)) {
            // Only the drawing position is rounded. The pen keeps its fraction, so rounding errors
            // do not add up along the line.
            const int left = int(std::lround(pen)) + image.left;
            for (int row = 0; row < image.rows; ++row) {
                // image.top counts upwards from the baseline: baseline 26 and top 18 put the
                // glyph's first row at 8.
                const int y = baseline - image.top + row;
                if (y < 0 || y >= h) continue;
                for (int col = 0; col < image.width; ++col) {
                    const int x = left + col;
                    const uint8_t cov = image.at(col, row);
                    // Glyphs may reach past their advance or the line box, so pixels outside the
                    // bitmap are dropped.
                    if (cov && x >= 0 && x < w) blend(pixel(x, y), ink, cov / 255.0);
                }
            }
        }
        // Uses the same advances as widthOf, so the pen ends at the measured width, and it moves
        // on even when a glyph failed to render.
        pen += glyphs::advanceOf(font, m, unit);
    }
    if (strokeColor_) {
        // The border is one label unit thick, at least one pixel, and lies inside the bitmap edge;
        // m = 2 gives 2 pixels.
        const int t = std::max(1, int(std::lround(m)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x < t || y < t || x >= w - t || y >= h - t) blend(pixel(x, y), *strokeColor_, 1.0);
    }
    // Straight alpha.
    for (size_t i = 0; i < bitmap.pixels.size(); i += 4) {
        const int a = bitmap.pixels[i + 3];
        // Alpha 0 would divide by zero and 255 changes nothing. Otherwise a premultiplied 64 at
        // alpha 128 becomes 127.
        if (a == 0 || a == 255) continue;
        for (int k = 0; k < 3; ++k)
            bitmap.pixels[i + size_t(k)] = uint8_t(std::min(255, bitmap.pixels[i + size_t(k)] * 255 / a));
    }
    return bitmap;
}

void KXGLStaticTextLabel::drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx) {
    drawAtPoint(point, ctx, -1, 1.0);
}

void KXGLStaticTextLabel::drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx, int32_t maxWidth) {
    drawAtPoint(point, ctx, maxWidth, 1.0);
}

void KXGLStaticTextLabel::drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx, int32_t maxWidth,
                                      double sizeMultiplier) {
    if (!ctx) return;
    // The context's lock first, as the views that draw labels already hold it.
    gl::ContextLock lock(ctx);
    if (!lock) return;
    // Held to the end of the draw, so a setter on another thread cannot release the texture while
    // it is in use.
    std::lock_guard guard(drawLock_);
    if (!buffer_) {
        KXTextBitmap bitmap = _allocBitmapRep();
        Ref<KXBufferPool> pool = textLabelBufferPool();
        // With no pool or an empty bitmap, buffer_ stays empty and the next draw tries again.
        if (pool && bitmap.width > 0) {
            auto owner = makeObject<BitmapOwner>();
            owner->pixels = std::move(bitmap.pixels);
            KXBitmapData data;
            data.width = bitmap.width;
            data.height = bitmap.height;
            data.pixelFormat = GL_RGBA;
            data.topRowFirst = true;
            // This is a raw pointer into the owner's vector, so the pixels are moved there first
            // and the owner travels with the data.
            data.pixels = owner->pixels.data();
            data.owner = owner;
            buffer_ = pool->allocBufferForBitmapRep(data);
        }
    }
    if (!buffer_) return;
    const gfx::Size size = buffer_->size();
    double drawnW = size.width * sizeMultiplier;
    const double drawnH = size.height * sizeMultiplier;
    // A negative maxWidth means no limit. The texture coordinates still span the whole image, so
    // long text is squeezed, not cropped: size 200, limit 100 and multiplier 2 draw 200 wide
    // instead of 400.
    if (maxWidth >= 0 && drawnW > maxWidth * sizeMultiplier) drawnW = maxWidth * sizeMultiplier;
    const gfx::Rect r(point.x, point.y, drawnW, drawnH);
    const gfx::Rect src = buffer_->glReadySrcRect();
    // A flipped buffer swaps the vertical texture coordinates, which keeps the text upright.
    const float a = float(buffer_->flipped() ? src.maxY() : src.minY());
    const float b = float(buffer_->flipped() ? src.minY() : src.maxY());
    const GLfloat verts[12] = {float(r.minX()), float(r.minY()), 0, float(r.maxX()), float(r.minY()), 0,
                               float(r.maxX()), float(r.maxY()), 0, float(r.minX()), float(r.maxY()), 0};
    const GLfloat tex[8] = {float(src.minX()), a, float(src.maxX()), a, float(src.maxX()), b, float(src.minX()), b};
    // No client array or texture target is enabled here, so the caller must have done that. The
    // arrays are locals, so these pointers serve this draw only.
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, tex);
    glBindTexture(buffer_->target(), buffer_->name());
    glDrawArrays(GL_QUADS, 0, 4);
    // Leaves the target unbound; a texture the caller had bound there is not restored.
    glBindTexture(buffer_->target(), 0);
}
