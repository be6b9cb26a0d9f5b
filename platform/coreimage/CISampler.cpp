/*
 * Wraps an image for kernels to read; no image gives no sampler.
 */
#include "platform/coreimage/CISampler.h"

Ref<CISampler> CISampler::samplerWithImage(const Ref<CIImage>& image) {
    if (!image) return nullptr;
    auto sampler = makeObject<CISampler>();
    sampler->image_ = image;
    return sampler;
}
