/*
 * Keeps the last result in an accumulator, passes it to the kernel beside the new input and stores
 * what comes back as the next "previous". Control enters through setValue, which rebuilds the
 * accumulator when the input changes size, and through outputImage, which advances the trail by
 * one step per call.
 */
#include "bundles/filters/FeedbackFilter.h"

bool FeedbackFilter::configure(const FilterSpec& spec) {
    if (!TintworksFilter::configure(spec)) return false;
    accumulator_ = CIImageAccumulator::imageAccumulatorWithExtent(accumulatorExtent_, pixelFormat_);
    return accumulator_ != nullptr;
}

void FeedbackFilter::restart(const Ref<CIImage>& seed) {
    accumulator_ = CIImageAccumulator::imageAccumulatorWithExtent(accumulatorExtent_, pixelFormat_);
    if (accumulator_ && seed) accumulator_->setImage(seed);
}

bool FeedbackFilter::setValue(const CIValue& value, const std::string& key) {
    if (key != kCIInputImageKey) return TintworksFilter::setValue(value, key);
    // A null input counts as success but is not stored, so the earlier image stays and the trail
    // goes on.
    if (value.isNull()) return true;
    if (value.kind() != CIValue::Kind::Image) return TintworksFilter::setValue(value, key);
    storeValue(key, value);
    const gfx::Rect extent = value.image()->extent();
    // With the initial 320x240 extent, a first 640x480 image restarts the trail from itself; the
    // next 640x480 image leaves it alone.
    if (extent != accumulatorExtent_ && !extent.isEmpty() && !CGRectIsInfinite(extent)) {
        accumulatorExtent_ = extent;
        restart(value.image());
    }
    return true;
}

void FeedbackFilter::resetState() { restart(image(kCIInputImageKey)); }

Ref<CIImage> FeedbackFilter::outputImage() {
    if (!accumulator_) return nullptr;
    auto previous = accumulator_->image();
    auto input = CISampler::samplerWithImage(image(kCIInputImageKey));
    auto prior = CISampler::samplerWithImage(previous);
    if (input && prior) {
        std::vector<CIKernelArgument> args = {input, prior};
        // After the input and the previous output come the parameters.
        const auto& a = spec().arguments;
        // Entries 0 and 1 describe the two samplers already in args, so copying starts at 2.
        for (size_t i = 2; i < a.size(); ++i) args.push_back(valueArgument(a[i]));
        // A null result leaves the accumulator untouched, and the caller gets the last good image
        // again.
        if (auto result = apply(kernel(), args, input->definition())) accumulator_->setImage(result);
    }
    return accumulator_->image();
}
