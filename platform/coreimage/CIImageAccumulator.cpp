/*
 * Keeps rendered content as an image over a texture. Each setImage draws into a texture made for
 * that call, so the given image may itself read the previous content from image(), and what it
 * reads is not overwritten meanwhile. The mutex guards image_ alone, not the rendering; extent_
 * and format_ are fixed before the object is handed out.
 */
#include "platform/coreimage/CIImageAccumulator.h"

#include "platform/coreimage/CIContext.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Texture.h"

namespace {
GLenum internalFormat(CIFormat format) {
    switch (format) {
        case kCIFormatRGBAh: return GL_RGBA16F;
        case kCIFormatRGBAf: return GL_RGBA32F;
        default: return GL_RGBA8;
    }
}
}  // namespace

Ref<CIImageAccumulator> CIImageAccumulator::imageAccumulatorWithExtent(const gfx::Rect& extent, CIFormat format) {
    const gfx::Rect e = extent.integral();
    if (e.isEmpty() || CGRectIsInfinite(extent)) {
        KXLog("\t\terr: CIImageAccumulator::imageAccumulatorWithExtent - bad extent {%g, %g, %g, %g}", extent.x(),
              extent.y(), extent.width(), extent.height());
        return nullptr;
    }
    auto accumulator = makeObject<CIImageAccumulator>();
    accumulator->extent_ = e;
    accumulator->format_ = format;
    return accumulator;
}

Ref<CIImage> CIImageAccumulator::image() const {
    std::lock_guard lock(mutex_);
    if (image_) return image_;
    return CIImage::imageWithColor(CIColor::colorWithRed(0, 0, 0, 0))->imageByCroppingToRect(extent_);
}

bool CIImageAccumulator::setImage(const Ref<CIImage>& image) {
    if (!image) return false;
    auto context = CIContext::contextForCurrentThread();
    auto texture = context ? context->createTexture(image, extent_, GL_TEXTURE_2D, internalFormat(format_)) : nullptr;
    if (!texture) {
        KXLog("\t\terr: CIImageAccumulator::setImage - the image did not render");
        return false;
    }
    // The texture's image starts at {0, 0}, so it is moved to the extent's origin: for an extent
    // at {10, 20} its first pixel lands at {10, 20}.
    auto content = CIImage::imageWithTexture(texture)->imageByApplyingTransform(
        gfx::AffineTransform::translation(extent_.x(), extent_.y()));
    std::lock_guard lock(mutex_);
    image_ = content;
    return true;
}

void CIImageAccumulator::clear() {
    std::lock_guard lock(mutex_);
    image_.reset();
}
