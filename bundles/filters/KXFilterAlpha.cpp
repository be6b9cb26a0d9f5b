/*
 * Keeps "alphaNumber" apart from the base class's stored inputs: writes take the lock exclusively,
 * reads share it, and other keys go to the base class.
 */
#include "bundles/filters/KXFilterAlpha.h"

#include <cmath>
#include <mutex>

#include "platform/foundation/Log.h"

namespace {
constexpr const char* kAlphaNumber = "alphaNumber";
}

bool KXFilterAlpha::setValue(const CIValue& value, const std::string& key) {
    if (key != kAlphaNumber) return TintworksFilter::setValue(value, key);
    // NaN and infinities are refused and the old value stays. A value that is no number passes and
    // later draws with opacity 0.
    if (value.isNumber() && !std::isfinite(value.number())) {
        KXLog("\t\terr: CIFilter::setValue - %s: refused %s for \"%s\"", name().c_str(), value.description().c_str(),
              kAlphaNumber);
        return false;
    }
    std::unique_lock lock(alphaLock_);
    alphaNumber_ = value;
    return true;
}

CIValue KXFilterAlpha::valueForKey(const std::string& key) {
    if (key != kAlphaNumber) return TintworksFilter::valueForKey(key);
    std::shared_lock lock(alphaLock_);
    return alphaNumber_;
}

Ref<CIImage> KXFilterAlpha::outputImage() {
    auto sampler = CISampler::samplerWithImage(image(kCIInputImageKey));
    if (!sampler) return image(kCIInputImageKey);
    double opacity = 0.0;
    {
        // The lock covers only the copy, so a setter need not wait while the kernel is applied.
        std::shared_lock lock(alphaLock_);
        if (alphaNumber_.isNumber()) opacity = alphaNumber_.number();
    }
    return apply(kernel(), {sampler, opacity}, sampler->definition());
}
