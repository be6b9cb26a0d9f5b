#pragma once
// A drawing surface kept across draws of one size, so that repeated renders (a control's
// offscreen look) reuse its memory and paint engine instead of making and converting a fresh
// image each time. One thread at a time.

#include <memory>

#include "platform/foundation/Object.h"
#include "platform/ui/gfx/Context.h"

namespace ui {
class Image;
}

namespace gfx {
struct ImageSurfacePrivate;

class ImageSurface {
public:
    ImageSurface();
    ~ImageSurface();
    ImageSurface(const ImageSurface&) = delete;
    ImageSurface& operator=(const ImageSurface&) = delete;

    // A context drawing (unflipped, as Context::forImage) into the surface, cleared to
    // transparent at the target's size; the target's pixels are replaced when the context is
    // destroyed or flush()ed. The surface and the target must outlive the context, and the
    // surface serves one context at a time. nullptr without a target.
    std::unique_ptr<Context> begin(const Ref<ui::Image>& target);

private:
    std::unique_ptr<ImageSurfacePrivate> d_;
};
}  // namespace gfx
