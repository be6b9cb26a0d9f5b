/*
 * Applies the kernel on odd-numbered requests and hands back the input on even ones.
 */
#include "bundles/filters/Strobe.h"

Ref<CIImage> Strobe::outputImage() {
    auto sampler = CISampler::samplerWithImage(image(kCIInputImageKey));
    doInvert_ = !doInvert_;
    if (doInvert_ && sampler) return apply(kernel(), {sampler, 1.0}, sampler->definition());
    return image(kCIInputImageKey);
}
