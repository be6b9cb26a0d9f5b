/*
 * Keeps one premultiplied QImage between draws and hands out contexts that paint into it, each
 * also given the target image it draws for.
 */
#include "platform/ui/gfx/ImageSurface.h"

#include "platform/ui/Image.h"
#include "platform/ui/private/ContextPrivate.h"

namespace gfx {
struct ImageSurfacePrivate {
    QImage image;
};

ImageSurface::ImageSurface() : d_(std::make_unique<ImageSurfacePrivate>()) {}
ImageSurface::~ImageSurface() = default;

std::unique_ptr<Context> ImageSurface::begin(const Ref<ui::Image>& target) {
    if (!target) return nullptr;
    QImage& image = d_->image;
    if (image.width() != target->width() || image.height() != target->height())
        image = QImage(target->width(), target->height(), QImage::Format_ARGB32_Premultiplied);
    // A target without width or height leaves the QImage null, so no context is made.
    if (image.isNull()) return nullptr;
    image.fill(Qt::transparent);
    return std::make_unique<Context>(std::make_unique<ContextPrivate>(&image, target));
}
}  // namespace gfx
