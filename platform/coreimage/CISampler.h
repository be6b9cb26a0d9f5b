#pragma once
// An image as a kernel reads it: sampled with linear filtering, transparent outside its extent.

#include "platform/coreimage/CIFilterShape.h"
#include "platform/coreimage/CIImage.h"

class CISampler : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr for no image.
    static Ref<CISampler> samplerWithImage(const Ref<CIImage>& image);

    const Ref<CIImage>& image() const { return image_; }
    gfx::Rect extent() const { return image_->extent(); }
    // The image's extent as a shape.
    CIFilterShape definition() const { return CIFilterShape::shapeWithRect(extent()); }

protected:
    CISampler() = default;

private:
    Ref<CIImage> image_;
};
